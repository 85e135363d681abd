#!/usr/bin/env python3
"""The processor time the Linux program takes while its window is seen, minimised and
wholly covered by another window, as a share of one core (100 % = one core busy).

Starts build/vitrelle in a fresh copy of build/run (a 1024x768 window) on a private Xvfb
with openbox, and measures its user and system time over a few seconds in each state:
seen; minimised (xdotool windowminimize); seen again; covered by an ordinary window of
another client, larger than the screen. A window that cannot be seen draws a few frames a
second, so the last two unseen figures should be a small part of the first. Standard
library, xdotool, openbox and Debian's python3-gi (for the covering window).

With --windows EXE the Windows exe is measured instead, under Wine in a fresh prefix
(its own process, the one whose command line names the exe).

    bench/unseen_cpu.py [--seconds S] [--build DIR] [--windows EXE]
"""

from __future__ import annotations

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from benchx import FramedRun, start_xvfb, stop_xvfb  # noqa: E402

TIMEOUT = 60.0
COVER = """
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
w = Gtk.Window(title="cover")
w.move(0, 0)
w.set_default_size(1200, 900)
w.connect("destroy", Gtk.main_quit)
w.show_all()
Gtk.main()
"""


def cpu_seconds(pid: int) -> float:
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def share(pid: int, seconds: float) -> float:
    start, wall = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return 100.0 * (cpu_seconds(pid) - start) / (time.monotonic() - wall)


class WineRun:
    """The exe under Wine in a fresh copy of build/run and a fresh prefix, as FramedRun."""

    def __init__(self, build: Path, exe: Path, env: dict[str, str]):
        self.data = Path(tempfile.mkdtemp(prefix="vitrelle-unseen-cpu-wine-"))
        self.run = self.data / "run"
        shutil.copytree(build / "run", self.run)
        (self.run / "config.ini").write_text("[MAIN]\nfulscreen=0\nwidth=1024\nheight=768\nleft=0\ntop=0\n")
        self.env = dict(env, WINEPREFIX=str(self.data / "prefix"), WINEARCH="win64", WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree=;mshtml=")
        subprocess.run(["wineboot", "-i"], env=self.env, capture_output=True, timeout=300)
        self.exe = exe
        self.program = subprocess.Popen(["wine", str(exe)], cwd=self.run, env=self.env, start_new_session=True,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    @property
    def pid(self) -> int:
        group = os.getpgid(self.program.pid)
        for entry in Path("/proc").iterdir():
            try:
                if entry.name.isdigit() and os.getpgid(int(entry.name)) == group:
                    args = (entry / "cmdline").read_bytes().split(b"\0")
                    if any(a.lower().endswith(b"vitrelle.exe") for a in args[:2]):
                        return int(entry.name)
            except (OSError, ProcessLookupError):
                continue
        raise SystemExit("no process of vitrelle.exe")

    def __enter__(self) -> WineRun:
        return self

    def __exit__(self, *exc) -> None:
        try:
            os.killpg(self.program.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.program.wait()
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True, timeout=30)
        shutil.rmtree(self.data, ignore_errors=True)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--build", type=Path, default=Path(__file__).resolve().parent.parent / "build")
    parser.add_argument("--windows", type=Path, metavar="EXE", help="measure this exe under Wine")
    args = parser.parse_args()
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    env.pop("WAYLAND_DISPLAY", None)
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          start_new_session=True)
    cover = None
    try:
        with (WineRun(args.build, args.windows.resolve(), env) if args.windows else
              FramedRun(args.build, display, (1024, 768), prefix="vitrelle-unseen-cpu-")) as run:
            deadline = time.monotonic() + TIMEOUT
            window = ""
            while not window and time.monotonic() < deadline:
                found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Project: Vitrelle"], env=env,
                                       capture_output=True, text=True)
                window = found.stdout.split()[0] if found.stdout.split() else ""
                time.sleep(0.2)
            if not window:
                raise SystemExit("the window never showed")
            time.sleep(2.0)  # the room drawn, the start-up's work done
            pid = run.pid if args.windows else run.program.pid

            def xdotool(*words: str) -> None:
                subprocess.run(["xdotool", *words], env=env, check=True, timeout=10)

            print(f"seen:      {share(pid, args.seconds):6.1f} %", flush=True)
            xdotool("windowminimize", "--sync", window)
            print(f"minimised: {share(pid, args.seconds):6.1f} %", flush=True)
            xdotool("windowactivate", "--sync", window)
            print(f"seen:      {share(pid, args.seconds):6.1f} %", flush=True)
            cover = subprocess.Popen(["/usr/bin/python3", "-c", COVER], env=env, start_new_session=True,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            while not subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^cover$"], env=env,
                                     capture_output=True).stdout.strip():
                if time.monotonic() > deadline + TIMEOUT:
                    raise SystemExit("the covering window never showed")
                time.sleep(0.1)
            time.sleep(0.5)
            print(f"covered:   {share(pid, args.seconds):6.1f} %", flush=True)
            if not args.windows:
                run.program.send_signal(signal.SIGTERM)
                run.program.communicate(timeout=20)
    finally:
        if cover is not None:
            os.killpg(cover.pid, signal.SIGTERM)
            cover.wait(timeout=10)
        os.killpg(wm.pid, signal.SIGTERM)
        wm.wait(timeout=10)
        stop_xvfb(xvfb)
    return 0


if __name__ == "__main__":
    sys.exit(main())
