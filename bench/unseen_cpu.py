#!/usr/bin/env python3
"""The processor time the Linux program takes while its window is seen, minimised and
wholly covered by another window, as a share of one core (100 % = one core busy).

Starts build/vitrelle in a fresh copy of build/run (a 1024x768 window) on a private Xvfb
with openbox, and measures its user and system time over a few seconds in each state:
seen; minimised (xdotool windowminimize); seen again; covered by an ordinary window of
another client, larger than the screen. A window that cannot be seen draws a few frames a
second, so the last two unseen figures should be a small part of the first. Standard
library, xdotool, openbox and Debian's python3-gi (for the covering window).

    bench/unseen_cpu.py [--seconds S] [--build DIR]
"""

from __future__ import annotations

import argparse
import os
import signal
import subprocess
import sys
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


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--build", type=Path, default=Path(__file__).resolve().parent.parent / "build")
    args = parser.parse_args()
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    env.pop("WAYLAND_DISPLAY", None)
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          start_new_session=True)
    cover = None
    try:
        with FramedRun(args.build, display, (1024, 768), prefix="vitrelle-unseen-cpu-") as run:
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
            pid = run.program.pid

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
