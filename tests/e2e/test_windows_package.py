"""End to end: the Windows package (dist/vitrelle-windows.zip) as a user gets it.

The zip is unpacked into a throwaway directory and its vitrelle.exe started there under
Wine on Xvfb, with nothing but what the zip holds: the shipped config.ini, bmp/ and model/.
The window must come up and show the textured room (many colours; a floor that is not one
flat colour below the centre), and Escape held must end the program with code 0.
"""

from __future__ import annotations

import atexit
import os
import shutil
import sys
import tempfile
import time
import zipfile
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written next to the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import xharness as xh  # noqa: E402

CAPTION = "Project: Vitrelle"
SCREEN = (1024, 768)
TOP = "vitrelle-windows"
PICTURES = ("chrom", "floor", "glass", "potolok", "wall", "door", "picture1", "picture2", "picture3", "picture4",
            "picture5", "nuclear", "aka", "aug", "contr", "butterfly", "plant", "steel")
# A textured room in a sample grid of the window shows far more colours than this; an
# untextured or black frame shows a handful.
MIN_WINDOW_COLOURS = 200
MIN_FLOOR_COLOURS = 8

_unpacked: list[Path] = []


@atexit.register
def _remove_unpacked() -> None:
    for d in _unpacked:
        shutil.rmtree(d, ignore_errors=True)


def package_zip() -> Path:
    env = os.environ.get("VITRELLE_WINDOWS_ZIP")
    return Path(env) if env else xh.source_dir() / "dist" / "vitrelle-windows.zip"


def unpack() -> Path:
    """A fresh copy of the package; returns the directory that holds vitrelle.exe."""
    root = Path(tempfile.mkdtemp(prefix="vitrelle-package-", dir="/tmp"))
    _unpacked.append(root)
    with zipfile.ZipFile(package_zip()) as z:
        z.extractall(root)
    return root / TOP


def case_zip_holds_program_and_data(session: xh.XSession) -> None:
    with zipfile.ZipFile(package_zip()) as z:
        names = set(z.namelist())
        bad = z.testzip()
    if bad is not None:
        raise AssertionError(f"corrupt member in the zip: {bad}")
    wanted = {f"{TOP}/vitrelle.exe", f"{TOP}/vitrelle-model.exe", f"{TOP}/config.ini", f"{TOP}/README.md"}
    wanted |= {f"{TOP}/bmp/{p}.bmp" for p in PICTURES}
    wanted |= {f"{TOP}/model/{m}" for m in xh.ALL_MODELS}
    missing = sorted(wanted - names)
    if missing:
        raise AssertionError(f"the zip lacks {missing}")
    dlls = sorted(n for n in names if n.lower().endswith(".dll"))
    if dlls:
        raise AssertionError(f"the exe is meant to be static, but the zip ships {dlls}")


def case_unpacked_exe_draws_the_room_and_escape_ends(session: xh.XSession) -> None:
    data = unpack()
    config = (data / "config.ini").read_text(errors="replace")
    if "fulscreen=0" not in config:
        raise AssertionError(f"the shipped config.ini is not windowed:\n{config}")
    program = session.start_wine(data / "vitrelle.exe", data)
    window = session.find_window(CAPTION, timeout=90)  # the prefix's first start is slow
    g = session.geometry(window)
    if (g.x, g.y, g.width, g.height) != (0, 0, 1024, 768):
        raise AssertionError(f"window at {g}, expected 1024x768 at (0, 0) as the shipped config.ini says")

    # The floor: a band below the centre (under the plate and the model), away from the edges.
    floor = xh.Geometry(g.x + g.width // 4, g.y + g.height * 3 // 4, g.width // 2, g.height // 6)
    deadline = time.monotonic() + 30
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
            session.screenshot(save_as=xh.artifacts_dir() / "windows_package-room.png")
            raise AssertionError(f"no textured room: {window_colours} colours in the window "
                                 f"(want {MIN_WINDOW_COLOURS}), {floor_colours} on the floor "
                                 f"(want {MIN_FLOOR_COLOURS})")
        time.sleep(0.5)
    xh.log(f"room drawn: {window_colours} colours in the window, {floor_colours} on the floor")

    # Escape is looked at once per frame, so it is held as a user would, not tapped.
    got = session.hold_key_until_exit("Escape", program, window=window, timeout=30)
    if got != 0:
        raise AssertionError(f"exit code {got} after Escape; output:\n{program.output.text()}")


CASES = [
    ("the zip holds the exe, config.ini, bmp/, model/, README.md, no DLLs", case_zip_holds_program_and_data),
    ("unpacked exe draws the textured room, Escape ends with 0", case_unpacked_exe_draws_the_room_and_escape_ends),
]


def main() -> int:
    z = package_zip()
    if not z.is_file():
        # A missing package is a failure, not a skip: the test exists to check it.
        print(f"FAIL: {z} does not exist; make it with\n  ./package.sh windows", flush=True)
        return 1
    missing = xh.require_commands("Xvfb", "xdotool", "xwininfo", "import", "convert", "wine", "wineboot", "wineserver")
    if missing:
        print(f"NOT RUN: missing commands: {', '.join(missing)}", flush=True)
        return xh.EXIT_NOT_RUN
    with xh.XSession("windows_package", screen=f"{SCREEN[0]}x{SCREEN[1]}x24") as session:
        return xh.run_cases(session, CASES)


if __name__ == "__main__":
    sys.exit(main())
