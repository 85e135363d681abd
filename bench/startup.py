#!/usr/bin/env python3
"""Start-up of the Linux program as a user sees it: from launch to the first drawn frame.

Runs build/vitrelle in a fresh copy of build/run (the shipped config.ini: a 1024x768
window at 0, 0) on a private Xvfb, and polls a row of the screen below its centre, where
the floor shows, until it holds the floor's many colours. The program is then killed. Ten
runs by default; prints each time and the median. Standard library only (Xlib through ctypes).

    bench/startup.py [--runs N] [--build DIR]
"""

from __future__ import annotations

import argparse
import ctypes
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from benchx import start_xvfb, stop_xvfb  # noqa: E402

SCREEN = (1024, 768)
ROW_Y = SCREEN[1] * 3 // 4  # the floor in front of the plate
MIN_COLOURS = 16  # a black or cleared window has one colour; the tiled floor has hundreds
TIMEOUT = 30.0


class ScreenRow:
    """Reads one row of the root window through Xlib (ctypes): far cheaper than a screenshot."""

    def __init__(self, display: str) -> None:
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {display}")
        self.root = self.x.XDefaultRootWindow(self.dpy)

    def colours(self, y: int, width: int) -> int:
        """Distinct pixel values in the row (32 bits per pixel at depth 24)."""
        all_planes, z_pixmap = 0xFFFFFFFF, 2
        img = self.x.XGetImage(self.dpy, self.root, 0, y, width, 1, all_planes, z_pixmap)
        if not img:
            return 0
        # XImage: int width, height, xoffset, format; char *data; ... (data at offset 16).
        data = ctypes.cast(ctypes.c_void_p.from_address(img + 16).value, ctypes.POINTER(ctypes.c_uint32))
        count = len({data[i] & 0xFFFFFF for i in range(width)})
        self.x.XDestroyImage(img)
        return count

    def close(self) -> None:
        self.x.XCloseDisplay(self.dpy)


def one_run(exe: Path, data: Path, display: str, row: ScreenRow) -> float:
    env = dict(os.environ, DISPLAY=display)
    env.pop("WAYLAND_DISPLAY", None)
    if row.colours(ROW_Y, SCREEN[0]) >= MIN_COLOURS:
        raise RuntimeError("the screen is not clear before the start")
    started = time.monotonic()
    program = subprocess.Popen([str(exe)], cwd=data, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, start_new_session=True)
    try:
        while True:
            if row.colours(ROW_Y, SCREEN[0]) >= MIN_COLOURS:
                return time.monotonic() - started
            if program.poll() is not None:
                raise RuntimeError(f"the program ended with {program.returncode}: "
                                   f"{program.stderr.read().decode(errors='replace')}")
            if time.monotonic() - started > TIMEOUT:
                raise RuntimeError(f"no drawn frame within {TIMEOUT:.0f} s")
            time.sleep(0.001)
    finally:
        os.killpg(program.pid, signal.SIGKILL)
        program.wait(timeout=10)
        # The next run starts on a clear screen: wait until the window has gone.
        deadline = time.monotonic() + 10
        while row.colours(ROW_Y, SCREEN[0]) >= MIN_COLOURS and time.monotonic() < deadline:
            time.sleep(0.01)


def main() -> int:
    source = Path(__file__).resolve().parents[1]
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--build", type=Path, default=source / "build")
    args = parser.parse_args()

    build = args.build.resolve()
    exe, run = build / "vitrelle", build / "run"
    if not exe.is_file() or not (run / "model").is_dir():
        print(f"need {exe} and {run}/model: build first (./run.sh or cmake --build build)", file=sys.stderr)
        return 2
    data = Path(tempfile.mkdtemp(prefix="vitrelle-startup-"))
    xvfb = None
    try:
        shutil.copytree(run, data, dirs_exist_ok=True)
        xvfb, display = start_xvfb(f"{SCREEN[0]}x{SCREEN[1]}")
        row = ScreenRow(display)
        times = []
        one_run(exe, data, display, row)  # a first, cold run warms the file cache and is not counted
        for i in range(args.runs):
            t = one_run(exe, data, display, row)
            times.append(t)
            print(f"run {i + 1:2d}: {t * 1000:7.1f} ms", flush=True)
        row.close()
        print(f"median of {len(times)}: {statistics.median(times) * 1000:.1f} ms "
              f"(min {min(times) * 1000:.1f}, max {max(times) * 1000:.1f})")
    finally:
        if xvfb is not None:
            stop_xvfb(xvfb)
        shutil.rmtree(data, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
