#!/usr/bin/env python3
"""Frames of the Linux program during F9's clip at 1024x768: the longest gap between two
frames from the key's release until the clip is on disk (240 frames recorded and encoded
beside the loop, the file written), against the mean gap of those frames (the
program measures both itself when VITRELLE_FRAME_GAPS is set, and says them on standard
error at its end). The encoding must not show as a hitch: the longest gap stays within two
frame times. Also about how long after the clip's end (F9's release plus 240 frames at
the mean gap, or at a 30th of a second where that is longer) the file is on disk.

Starts build/vitrelle in a fresh copy of build/run (a 1024x768 window) on a private Xvfb,
with HOME in a fresh folder (the clip goes to its Videos), presses F9 once the room shows,
waits for the clip, then asks the program to close (SIGTERM). A few
runs; prints each run's figures and the worst. Standard library and xdotool.

    bench/clip_frames.py [--runs N] [--build DIR]
"""

from __future__ import annotations

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from benchx import FramedRun, start_xvfb, stop_xvfb  # noqa: E402

TIMEOUT = 120.0


def one_run(build: Path, display: str) -> tuple[float, float, int, float]:
    home = Path(tempfile.mkdtemp(prefix="vitrelle-clip-frames-home-"))
    try:
        env = {"HOME": str(home), "XDG_CONFIG_HOME": str(home / ".config")}
        with FramedRun(build, display, (1024, 768), env=env, prefix="vitrelle-clip-frames-") as run:
            xenv = dict(os.environ, DISPLAY=display)
            deadline = time.monotonic() + TIMEOUT
            window = ""
            while not window and time.monotonic() < deadline:
                found = subprocess.run(["xdotool", "search", "--name", "Project: Vitrelle"], env=xenv,
                                       capture_output=True, text=True)
                window = found.stdout.split()[0] if found.stdout.split() else ""
                time.sleep(0.2)
            if not window:
                raise SystemExit("the window never showed")
            time.sleep(2.0)  # the room drawn, the frame rate settled
            subprocess.run(["xdotool", "windowfocus", "--sync", window], env=xenv, check=True, timeout=10)
            pressed = time.monotonic()
            subprocess.run(["xdotool", "key", "F9"], env=xenv, check=True, timeout=10)
            videos = home / "Videos"
            while time.monotonic() < deadline:
                if videos.is_dir() and any(videos.glob("Vitrelle *.mp4")):
                    break
                time.sleep(0.02)
            else:
                raise SystemExit("no clip was saved")
            took = time.monotonic() - pressed
            # Closed as soon as the clip is there: the frames measured are the recording's
            # and the writing's, not the free ones while the line shows.
            frames, gap, mean = run.close()
        return gap, mean, frames, took
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--build", type=Path, default=Path(__file__).resolve().parent.parent / "build")
    args = parser.parse_args()
    xvfb, display = start_xvfb()
    worst = 0.0
    try:
        for n in range(args.runs):
            gap, mean, frames, took = one_run(args.build, display)
            worst = max(worst, gap / mean if mean else 0.0)
            # The recording's 240 frames took at least 240 30ths of a second (the loop
            # paces itself), or 240 mean gaps where the machine drew slower.
            after = took * 1000 - 240 * max(mean, 1000.0 / 30)
            print(f"run {n + 1}: clip on disk {took * 1000:.0f} ms after F9, about {after:.0f} ms after its "
                  f"240th frame; {frames} frames, longest gap {gap:.1f} ms, mean {mean:.1f} ms "
                  f"({gap / mean:.2f} frame times)", flush=True)
        print(f"worst over {args.runs} runs: {worst:.2f} frame times", flush=True)
    finally:
        stop_xvfb(xvfb)
    return 0


if __name__ == "__main__":
    sys.exit(main())
