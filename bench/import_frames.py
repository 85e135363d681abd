#!/usr/bin/env python3
"""Frames of the Linux program while a large model imports beside it: the longest gap
between two frames that start while the import runs (the program measures it itself when
VITRELLE_FRAME_GAPS is set, and says it on standard error at its end).

Makes a UV sphere of about N triangles as an OBJ (our own generator), starts build/vitrelle
with it in a fresh copy of build/run (a 640x480 window) on a private Xvfb, waits until the
model tool has ended and the model shows, then asks the program to close (SIGTERM). A few
runs; prints each run's figure and the worst. Standard library only.

    bench/import_frames.py [--triangles N] [--runs N] [--build DIR]
"""

from __future__ import annotations

import argparse
import math
import os
import shutil
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from benchx import FramedRun, start_xvfb, stop_xvfb  # noqa: E402

TIMEOUT = 300.0


def write_sphere(path: Path, triangles: int) -> int:
    """A UV sphere of rings x 2 rings segments, about the triangles asked; returns its count."""
    rings = max(2, int(math.sqrt(triangles / 4)))
    segments = 2 * rings
    with open(path, "w") as out:
        out.write("v 0 1 0\n")
        for i in range(1, rings):
            theta = math.pi * i / rings
            y, r = math.cos(theta), math.sin(theta)
            out.writelines(f"v {r * math.cos(2 * math.pi * j / segments):.6f} {y:.6f} "
                           f"{r * math.sin(2 * math.pi * j / segments):.6f}\n" for j in range(segments))
        out.write("v 0 -1 0\n")
        bottom = 2 + (rings - 1) * segments
        count = 0

        def ring(i: int, j: int) -> int:  # OBJ index of ring i (1..rings-1), segment j
            return 2 + (i - 1) * segments + j % segments

        for j in range(segments):
            out.write(f"f 1 {ring(1, j + 1)} {ring(1, j)}\n")
            out.write(f"f {bottom} {ring(rings - 1, j)} {ring(rings - 1, j + 1)}\n")
            count += 2
        for i in range(1, rings - 1):
            lines = []
            for j in range(segments):
                a, b, c, d = ring(i, j), ring(i, j + 1), ring(i + 1, j), ring(i + 1, j + 1)
                lines.append(f"f {a} {b} {d}\nf {a} {d} {c}\n")
                count += 2
            out.writelines(lines)
    return count


def tools_running(session: int) -> bool:
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text().rsplit(")", 1)[1].split()
            argv = (entry / "cmdline").read_bytes().split(b"\0")
        except OSError:
            continue
        # Field 6 is the session; the program was started as a session of its own.
        if stat[0] != "Z" and int(stat[3]) == session and b"vitrelle-model" in argv[0]:
            return True
    return False


def one_run(build: Path, model: Path, display: str) -> tuple[float, float, int, float]:
    started = time.monotonic()
    with FramedRun(build, display, (640, 480), [str(model)], prefix="vitrelle-import-frames-") as run:
        # The tool starts with the first frames; then it must end.
        seen = False
        while time.monotonic() - started < TIMEOUT:
            running = tools_running(run.program.pid)
            seen = seen or running
            if (seen and not running) or run.program.poll() is not None:
                break
            if not seen and time.monotonic() - started > 20:
                raise SystemExit("the model tool never ran")
            time.sleep(0.05)
        took = time.monotonic() - started
        time.sleep(1.0)  # a few frames with the model
        frames, gap, mean = run.close()
    return gap, mean, frames, took


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--triangles", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--build", type=Path, default=Path(__file__).resolve().parent.parent / "build")
    args = parser.parse_args()
    work = Path(tempfile.mkdtemp(prefix="vitrelle-import-frames-model-"))
    xvfb = None
    try:
        model = work / "sphere.obj"
        count = write_sphere(model, args.triangles)
        print(f"{model.name}: {count} triangles, {model.stat().st_size / 1e6:.1f} MB", flush=True)
        xvfb, display = start_xvfb()
        worst = 0.0
        for n in range(args.runs):
            gap, mean, frames, took = one_run(args.build, model, display)
            worst = max(worst, gap)
            print(f"run {n + 1}: import {took:.2f} s, {frames} frames during it, longest gap {gap:.1f} ms, "
                  f"mean {mean:.1f} ms", flush=True)
        print(f"longest gap over {args.runs} runs: {worst:.1f} ms", flush=True)
    finally:
        if xvfb is not None:
            stop_xvfb(xvfb)
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
