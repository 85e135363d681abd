"""What the Linux program's benchmarks share: a private Xvfb, and a run of build/vitrelle in
a fresh copy of build/run that measures its own frame gaps (VITRELLE_FRAME_GAPS) and says
them on standard error when it is asked to close. Standard library only."""

from __future__ import annotations

import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path


def start_xvfb(screen: str = "1024x768") -> tuple[subprocess.Popen, str]:
    """Xvfb on a free display (it names the display itself); the process and ":N"."""
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{screen}x24", "-nolisten", "tcp", "-br", "-noreset"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_fd)
    number = b""
    deadline = time.monotonic() + 15
    try:
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_fd], [], [], left)[0]:
                xvfb.kill()
                raise SystemExit("Xvfb did not start")
            chunk = os.read(read_fd, 16)
            if not chunk:
                xvfb.kill()
                raise SystemExit("Xvfb did not start")
            number += chunk
    finally:
        os.close(read_fd)
    return xvfb, ":" + number.decode().strip()


def stop_xvfb(xvfb: subprocess.Popen) -> None:
    os.killpg(xvfb.pid, signal.SIGTERM)
    xvfb.wait(timeout=10)


class FramedRun:
    """build/vitrelle in a fresh copy of build/run with a window of the size given, its
    frame gaps measured; a context manager that removes the copy and never leaves the
    program running. close() asks it to end (SIGTERM) and returns its figures: frames
    during the measured work, the longest gap and the mean gap in ms."""

    def __init__(self, build: Path, display: str, size: tuple[int, int], args: list[str] | None = None,
                 env: dict[str, str] | None = None, prefix: str = "vitrelle-frames-"):
        self.data = Path(tempfile.mkdtemp(prefix=prefix))
        self.run = self.data / "run"
        shutil.copytree(build / "run", self.run)
        (self.run / "config.ini").write_text(
            f"[MAIN]\nfulscreen=0\nwidth={size[0]}\nheight={size[1]}\nleft=0\ntop=0\n")
        full_env = dict(os.environ, DISPLAY=display, VITRELLE_FRAME_GAPS="1", **(env or {}))
        full_env.pop("WAYLAND_DISPLAY", None)
        self.program = subprocess.Popen([str(build / "vitrelle"), *(args or [])], cwd=self.run, env=full_env,
                                        start_new_session=True, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def __enter__(self) -> FramedRun:
        return self

    def __exit__(self, *exc) -> None:
        if self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        shutil.rmtree(self.data, ignore_errors=True)

    def close(self) -> tuple[int, float, float]:
        self.program.send_signal(signal.SIGTERM)
        _, err = self.program.communicate(timeout=20)
        text = err.decode(errors="replace")
        m = re.search(r"(\d+) frames during imports, longest gap ([\d.]+) ms, mean ([\d.]+) ms", text)
        if not m:
            raise SystemExit(f"no figure from the program: {text!r}")
        return int(m.group(1)), float(m.group(2)), float(m.group(3))
