"""What both package tests share: the packed README is the user's one (no build trees, no
source-only folders), says what a user needs, and every link or picture in it points at a
file the package holds; throwaway folders to unpack into; the wait for the textured room."""

from __future__ import annotations

import atexit
import re
import shutil
import tempfile
import time
from pathlib import Path

import xharness as xh

# A textured room in a sample grid of the window shows far more colours than this; an
# untextured or black frame shows a handful.
MIN_WINDOW_COLOURS = 200
MIN_FLOOR_COLOURS = 8

_scratch: list[Path] = []


@atexit.register
def _remove_scratch() -> None:
    for d in _scratch:
        shutil.rmtree(d, ignore_errors=True)


def scratch_dir() -> Path:
    """A fresh folder under /tmp, removed when the test ends."""
    d = Path(tempfile.mkdtemp(prefix="vitrelle-package-", dir="/tmp"))
    _scratch.append(d)
    return d


def wait_for_textured_room(session: xh.XSession, program: xh.Program, g: xh.Geometry, label: str,
                           timeout: float = 30.0) -> None:
    """Until the window g shows the textured room: many colours, and a floor (a band below
    the centre, under the plate and the model) that is not one flat colour."""
    floor = xh.Geometry(g.x + g.width // 4, g.y + g.height * 3 // 4, g.width // 2, g.height // 6)
    deadline = time.monotonic() + timeout
    while True:
        shot = session.screenshot()
        window_colours = len(shot.region_colours(g))
        floor_colours = len(shot.region_colours(floor, step=3))
        if window_colours >= MIN_WINDOW_COLOURS and floor_colours >= MIN_FLOOR_COLOURS:
            break
        if not program.running():
            raise AssertionError(f"the program ended (code {program.popen.returncode}); "
                                 f"output:\n{program.output.text()}")
        if time.monotonic() > deadline:
            session.screenshot(save_as=xh.artifacts_dir() / f"{label}-room.png")
            raise AssertionError(f"no textured room: {window_colours} colours in the window "
                                 f"(want {MIN_WINDOW_COLOURS}), {floor_colours} on the floor "
                                 f"(want {MIN_FLOOR_COLOURS})")
        time.sleep(0.5)
    xh.log(f"room drawn: {window_colours} colours in the window, {floor_colours} on the floor")

# Markdown links and pictures: [text](target) and ![alt](target).
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)[^)]*\)")
# Places that exist only in the source tree or a build.
SOURCE_ONLY = re.compile(r"(?<![\w.])(build(-windows)?/|docs/|tests/|tools/|\./run\.sh|\./test\.sh|\./package\.sh)")
# Topics a user must find: how to start, the keys, the settings, own models and pictures.
TOPICS = ("config.ini", "Controls", "Escape", "fulscreen", "Your own model", "model/", "bmp/",
          "Unable to switch to fullscreen!", "refresh rate", "RLE8", "without a picture")


def check_readme(root: Path, extra_topics: tuple[str, ...] = ()) -> None:
    """root is the unpacked package folder. Raises AssertionError with every problem."""
    readme = root / "README.md"
    if not readme.is_file():
        raise AssertionError("the package has no README.md")
    text = readme.read_text(encoding="utf-8")
    problems = []
    for target in LINK.findall(text):
        if re.match(r"[a-z]+://", target):
            problems.append(f"links outside the package: {target}")
        elif not (root / target.split("#")[0]).exists():
            problems.append(f"broken link or picture: {target}")
    for m in SOURCE_ONLY.finditer(text):
        line = text.count("\n", 0, m.start()) + 1
        problems.append(f"line {line} names {m.group(0)!r}, which the package does not hold")
    for topic in TOPICS + extra_topics:
        if topic.lower() not in text.lower():
            problems.append(f"says nothing of {topic!r}")
    if problems:
        raise AssertionError("README.md: " + "; ".join(problems))
