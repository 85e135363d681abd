#!/usr/bin/env python3
"""Checks our settings reader against the Windows profile reader on the settings corpus.

The corpus (tests/data/settings/make_corpus.py) is written to a scratch directory; our
printer (settings_print) reads every file with the program's own reader; the recorded
output of the profile reader (tests/data/settings/profile_reader.txt) must match it line
by line. With --probe, the Windows probe (settings_probe.exe) also reads every file
through GetPrivateProfileStringA under Wine, in one Wine start and a throwaway prefix, and
its live output must match both ours and the record. --record rewrites the record from a
live Wine run.

Wine runs with the ANSI code page 1252 (an en_US locale), the code page our reader gives
Unicode text back in. No display is needed: the probe is a console program.

Exit codes: 0 all equal, 1 a difference or a failed run, 2 usage, 77 Wine or the probe
missing (not run).
"""

from __future__ import annotations

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

EXIT_NOT_RUN = 77
WINE_TIMEOUT = 240.0  # a fresh prefix is made on the first start
WINESERVER_TIMEOUT = 30.0
SHOWN_WIDTH = 200


def run(argv: list[str], env: dict[str, str] | None = None, timeout: float = 60.0) -> bytes:
    """Runs argv in its own process group; the whole group is killed at the time limit."""
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                            stdin=subprocess.DEVNULL, start_new_session=True)
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.communicate()
        raise RuntimeError(f"{Path(argv[0]).name} did not finish within {timeout:.0f} s")
    if proc.returncode != 0:
        raise RuntimeError(f"{Path(argv[0]).name} exited with {proc.returncode}: "
                           f"{err.decode(errors='replace').strip()[-2000:]}")
    return out


def wine_env(prefix: str) -> dict[str, str]:
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update({
        "WINEPREFIX": f"{prefix}/prefix",
        # The server's socket directory goes below TMPDIR: inside the scratch directory
        # too, so nothing is left in /tmp.
        "TMPDIR": f"{prefix}/tmp",
        "WINEARCH": "win64",
        "WINEDEBUG": "-all",
        "WINEDLLOVERRIDES": "mscoree=;mshtml=",
        "LANG": "en_US.UTF-8",
        "LC_ALL": "en_US.UTF-8",
    })
    return env


def run_probe(probe: Path, files: list[Path]) -> bytes:
    prefix = tempfile.mkdtemp(prefix="vitrelle-settings-wine-", dir="/tmp")
    os.mkdir(f"{prefix}/tmp")
    env = wine_env(prefix)
    try:
        # Wine maps the Unix root to drive Z:.
        paths = ["Z:" + str(f).replace("/", "\\") for f in files]
        return run(["wine", str(probe), *paths], env=env, timeout=WINE_TIMEOUT)
    finally:
        try:
            run(["wineserver", "-k"], env=env, timeout=WINESERVER_TIMEOUT)
            run(["wineserver", "-w"], env=env, timeout=WINESERVER_TIMEOUT)
        except RuntimeError:
            pass  # no server left to kill is fine
        shutil.rmtree(prefix, ignore_errors=True)


def shorten(line: str) -> str:
    return line if len(line) <= SHOWN_WIDTH else f"{line[:SHOWN_WIDTH]}... ({len(line)} characters)"


def compare(name_a: str, a: bytes, name_b: str, b: bytes) -> int:
    """Prints every line where a and b differ, under the file it belongs to."""
    la, lb = a.decode("ascii").splitlines(), b.decode("ascii").splitlines()
    differences = 0
    current = "?"
    for i in range(max(len(la), len(lb))):
        x = la[i] if i < len(la) else "<no line>"
        y = lb[i] if i < len(lb) else "<no line>"
        if x.startswith("file "):
            current = x[5:]
        if x != y:
            differences += 1
            print(f"{current}:\n  {name_a}: {shorten(x)}\n  {name_b}: {shorten(y)}")
    if differences:
        print(f"{differences} line(s) differ between {name_a} and {name_b}")
    return differences


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--printer", required=True, type=Path, help="our settings_print")
    ap.add_argument("--corpus", required=True, type=Path, help="make_corpus.py")
    ap.add_argument("--recorded", required=True, type=Path, help="the recorded profile-reader output")
    ap.add_argument("--probe", type=Path, help="settings_probe.exe, run under Wine")
    ap.add_argument("--record", action="store_true", help="rewrite the record from a live Wine run")
    args = ap.parse_args()
    if args.record and not args.probe:
        ap.error("--record needs --probe")

    if args.probe:
        missing = [c for c in ("wine", "wineserver") if shutil.which(c) is None]
        if missing or not args.probe.is_file():
            print(f"NOT RUN: missing {', '.join(missing) or args.probe}", flush=True)
            return EXIT_NOT_RUN

    with tempfile.TemporaryDirectory(prefix="vitrelle-settings-corpus-") as tmp:
        run([sys.executable, str(args.corpus), tmp])
        files = sorted(Path(tmp).glob("*.ini"))
        if not files:
            print("the corpus script wrote no files")
            return 1
        try:
            ours = run([str(args.printer), *map(str, files)])
            live = run_probe(args.probe, files) if args.probe else None
        except RuntimeError as e:
            print(f"compare.py: {e}")
            return 1

    if args.record:
        assert live is not None
        args.recorded.write_bytes(live)
        print(f"recorded {len(files)} files in {args.recorded}")
        return 0

    recorded = args.recorded.read_bytes() if args.recorded.is_file() else b""
    differences = compare("ours", ours, "recorded", recorded)
    if live is not None:
        differences += compare("ours", ours, "wine", live)
        differences += compare("recorded", recorded, "wine", live)
    print(f"{len(files)} files, {'no differences' if not differences else 'DIFFERENCES FOUND'}")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
