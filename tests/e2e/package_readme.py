"""What both package tests ask of the packed README: it is the user's one (no build
trees, no source-only folders), says what a user needs, and every link or picture in it
points at a file the package holds."""

from __future__ import annotations

import re
from pathlib import Path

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
