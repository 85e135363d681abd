#!/usr/bin/env python3
"""Soak run of the sanitizer-built Linux program on a private X server.

The program runs windowed (1024x768 at 0,0) from a throwaway copy of <build>/run while a
seeded random stream of key presses, key releases and mouse moves reaches it for a fixed
time. It passes when no AddressSanitizer, UndefinedBehaviorSanitizer or LeakSanitizer
report was written, the program is still running at the end and ends with code 0 once
Escape is held, and its resident memory (VmRSS, sampled every second) has settled: every
sample after the first minute lies within 5 % of the last one. A run shorter than two
minutes has no settled minute to spare, so there the second half is compared instead.

    python3 tests/soak/soak.py [--seconds N] [--build DIR] [--seed S]

Exit codes: 0 passed, 1 failed, 77 the sanitizer build has no vitrelle binary.
"""

from __future__ import annotations

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.dont_write_bytecode = True
HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))

import xharness as xh  # noqa: E402

CAPTION = "Project: Vitrelle"
RSS_TOLERANCE = 0.05
SETTLE_SECONDS = 60.0

# The keys the program acts on (xdotool names), Escape excepted: it ends the run.
MOVE_KEYS = ["w", "a", "s", "d", "Up", "Down", "Left", "Right", "Control_L"]
TOGGLE_KEYS = ["h", "F1"]
DIGIT_KEYS = [str(d) for d in range(10)]
ALL_KEYS = MOVE_KEYS + TOGGLE_KEYS + DIGIT_KEYS
# At most this many keys are held at once, as a user's hand would.
MAX_HELD = 3

# Digits in the order the program tests them (1..9, then 0) with the model each selects.
SWITCH_ORDER = [("1", 1), ("2", 2), ("3", 3), ("4", 4), ("5", 5), ("6", 6), ("7", 7), ("8", 8), ("9", 9), ("0", 0)]

SANITIZER_MARKERS = re.compile(
    r"ERROR: (Address|Leak)Sanitizer|SUMMARY: (Address|Leak|UndefinedBehavior)Sanitizer|runtime error:")


def resident_gl_driver(exe: Path) -> str | None:
    """LD_PRELOAD that keeps Mesa's software driver loaded until the leak check runs.

    libGL unloads the driver when the display closes; what the driver still holds at
    that point is then reported as leaked from "<unknown module>", which no suppression
    can name. Loaded from the start, the driver stays, and its blocks stay reachable from
    its globals. The sanitizer runtime must still come first."""
    driver = next((p for p in (Path("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"),
                               Path("/usr/lib/dri/swrast_dri.so")) if p.exists()), None)
    if driver is None:
        return None
    try:
        ldd = subprocess.run(["ldd", str(exe)], capture_output=True, text=True, timeout=30).stdout
    except (OSError, subprocess.TimeoutExpired):
        return None
    m = re.search(r"libasan\.so[.\d]* => (\S+)", ldd)
    return f"{m.group(1)} {driver}" if m else None


def sanitizer_env(log_dir: Path, exe: Path) -> dict[str, str]:
    """Every report ends the program and goes to a file in log_dir as well as stderr."""
    supp = HERE / "lsan.supp"
    env = {}
    preload = resident_gl_driver(exe)
    if preload:
        env["LD_PRELOAD"] = preload
    return env | {
        "ASAN_OPTIONS": ":".join([
            "halt_on_error=1", "abort_on_error=1", "detect_leaks=1", "strict_string_checks=1",
            "detect_stack_use_after_return=1", "check_initialization_order=1",
            f"log_path={log_dir / 'asan'}", "log_exe_name=0",
            # Freed pages stay with the allocator: resident memory then only follows what is
            # in use and the quarantine, not the allocator's periodic give-back.
            "allocator_release_to_os_interval_ms=-1",
            # Mesa frees and allocates large blocks every frame; with the default 256 MB
            # quarantine their coming and going swings VmRSS by a tenth, more than the 5 %
            # the check allows. 16 MB still holds the blocks freed in the last frames.
            "quarantine_size_mb=16",
        ] + ([os.environ["SOAK_ASAN_EXTRA"]] if os.environ.get("SOAK_ASAN_EXTRA") else [])),
        "UBSAN_OPTIONS": ":".join([
            "halt_on_error=1", "abort_on_error=1", "print_stacktrace=1", f"log_path={log_dir / 'ubsan'}",
        ]),
        "LSAN_OPTIONS": f"suppressions={supp}:print_suppressions=0",
    }


def read_rss_kib(pid: int) -> int | None:
    try:
        with open(f"/proc/{pid}/status", encoding="ascii") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return None


class RssSampler:
    """Samples VmRSS of one process once a second on a thread: (seconds since start, KiB)."""

    def __init__(self, pid: int) -> None:
        self.pid = pid
        self.samples: list[tuple[float, int]] = []
        self._stop = threading.Event()
        self._start = time.monotonic()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self) -> None:
        tick = self._start
        while not self._stop.is_set():
            rss = read_rss_kib(self.pid)
            if rss is not None:
                self.samples.append((time.monotonic() - self._start, rss))
            tick += 1.0
            self._stop.wait(max(0.0, tick - time.monotonic()))

    def stop(self) -> None:
        self._stop.set()
        self._thread.join(timeout=5)


class SwitchCounter:
    """Follows the model the program shows: on every key release the first held digit in
    table order picks the model, and a different model is a switch (a reload)."""

    def __init__(self) -> None:
        self.state = 1  # the teapot is shown at start
        self.switches = 0

    def on_release(self, held: set[str]) -> None:
        for key, state in SWITCH_ORDER:
            if key in held:
                if state != self.state:
                    self.state = state
                    self.switches += 1
                return


def check_rss(samples: list[tuple[float, int]], seconds: float) -> tuple[bool, str]:
    if len(samples) < 3:
        return False, f"only {len(samples)} RSS samples"
    settle = SETTLE_SECONDS if seconds >= 2 * SETTLE_SECONDS else seconds / 2
    window = "after the first minute" if settle == SETTLE_SECONDS else "in the second half (run under two minutes)"
    final = samples[-1][1]
    settled = [(t, kib) for t, kib in samples if t >= settle]
    if not settled:
        return False, "no RSS sample after the settling time"
    at_settle = settled[0][1]
    worst_t, worst = max(settled, key=lambda s: abs(s[1] - final))
    deviation = abs(worst - final) / final
    report = (f"RSS at {settled[0][0]:.0f} s {at_settle} KiB, final {final} KiB, "
              f"peak {max(k for _, k in samples)} KiB; largest deviation {window}: "
              f"{deviation * 100:.2f} % ({worst} KiB at {worst_t:.0f} s), limit {RSS_TOLERANCE * 100:.0f} %")
    return deviation <= RSS_TOLERANCE, report


def sanitizer_reports(log_dir: Path, output: str) -> list[str]:
    found = []
    for f in sorted(log_dir.iterdir()):
        text = f.read_text(errors="replace")
        if text.strip():
            found.append(f"--- {f.name}\n{text}")
    if SANITIZER_MARKERS.search(output):
        found.append("--- program output\n" + output)
    return found


def drive(session: xh.XSession, rng: random.Random, seconds: float, counter: SwitchCounter) -> dict[str, int]:
    """Random keys and mouse moves until the time is up; every held key is released at the end."""
    held: set[str] = set()
    stats = {"presses": 0, "releases": 0, "mouse_moves": 0}

    def release(key: str) -> None:
        session.xdotool("keyup", key)
        stats["releases"] += 1
        counter.on_release(held)  # the program reads the held keys before clearing this one
        held.discard(key)

    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        roll = rng.random()
        if roll < 0.25:
            session.xdotool("mousemove", str(rng.randrange(1024)), str(rng.randrange(768)))
            stats["mouse_moves"] += 1
        elif (roll < 0.6 and len(held) < MAX_HELD) or not held:
            key = rng.choice([k for k in ALL_KEYS if k not in held])
            session.xdotool("keydown", key)
            held.add(key)
            stats["presses"] += 1
        else:
            release(rng.choice(sorted(held)))
        time.sleep(rng.uniform(0.0, 0.04))
    for key in sorted(held):
        release(key)
    return stats


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--build", type=Path, default=xh.source_dir() / "build-asan")
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()

    build = args.build.resolve()
    exe = build / "vitrelle"
    if not os.access(exe, os.X_OK):
        print(f"SKIP: no sanitizer build at {exe}", flush=True)
        return xh.EXIT_NOT_RUN
    run = build / "run"
    if not (run / "model").is_dir():
        print(f"FAIL: {run} has no generated data (build the run-data target)", flush=True)
        return 1
    missing = xh.require_commands("Xvfb", "xdotool", "xwininfo")
    if missing:
        print(f"FAIL: missing commands {missing}", flush=True)
        return 1

    seed = args.seed if args.seed is not None else int.from_bytes(os.urandom(4), "little")
    print(f"soak: seed {seed}, {args.seconds:.0f} s, binary {exe}", flush=True)
    rng = random.Random(seed)

    work = Path(tempfile.mkdtemp(prefix="vitrelle-soak-", dir="/tmp"))
    failures: list[str] = []
    try:
        data = work / "run"
        shutil.copytree(run, data)
        (data / "config.ini").write_text(xh.windowed_config(1024, 768, 0, 0).replace("\n", "\r\n"))
        log_dir = work / "sanitizer"
        log_dir.mkdir()

        with xh.XSession("soak") as session:
            program = session.start([str(exe)], data, env=sanitizer_env(log_dir, exe))
            window = session.find_window(CAPTION, timeout=60, program=program)
            session.focus(window)
            sampler = RssSampler(program.pid)
            counter = SwitchCounter()
            started = time.monotonic()
            try:
                stats = drive(session, rng, args.seconds, counter)
            finally:
                sampler.stop()
            elapsed = time.monotonic() - started
            alive = program.running()
            if not alive:
                failures.append(f"the program ended during the run (code {program.popen.returncode})")
            else:
                # Nothing may stand between the frame and Escape: no message box came up.
                for title in ("Application Error", "Error"):
                    if session.windows_titled(title):
                        failures.append(f"a '{title}' box is open")
                code = session.hold_key_until_exit("Escape", program, window=window, timeout=60)
                if code != 0:
                    failures.append(f"exit code {code} after Escape")
            output = program.output.text()

            reports = sanitizer_reports(log_dir, output)
            if reports:
                failures.append("sanitizer report:\n" + "\n".join(reports))
            rss_ok, rss_report = check_rss(sampler.samples, elapsed)
            if not rss_ok:
                failures.append(rss_report)
            if failures:
                session.save_failure("soak")

        print(f"soak: {elapsed:.0f} s, key events {stats['presses'] + stats['releases']} "
              f"({stats['presses']} presses, {stats['releases']} releases), mouse moves {stats['mouse_moves']}, "
              f"model switches {counter.switches}", flush=True)
        print(f"soak: {rss_report}", flush=True)
        print("soak: RSS samples (s:KiB) " + " ".join(f"{t:.0f}:{k}" for t, k in sampler.samples), flush=True)
        if output.strip():
            print("soak: program output:\n" + output, flush=True)
    except xh.HarnessError as e:
        failures.append(f"harness: {e}")
    finally:
        shutil.rmtree(work, ignore_errors=True)

    for f in failures:
        print(f"FAIL: {f}", flush=True)
    if not failures:
        print("PASS soak", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
