"""End to end: the Windows program (build-windows/vitrelle.exe) under Wine on Xvfb, through
the shared scenarios.

One throwaway Wine prefix serves every case. Wine traces each message box's text, so the
box texts are checked here; and a close request is Alt+F4, which the default window
procedure turns into WM_CLOSE. A full-screen mode the display lacks is rejected by Wine
(not failed); asked again at the display's own rate it is rejected again, and the program
says so and goes on in a window, as on Linux.
"""

from __future__ import annotations

import os
import re
import shutil
import sys
import tempfile
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written next to the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import scenarios  # noqa: E402
import xharness as xh  # noqa: E402


class WindowsTarget(scenarios.Target):
    name = "windows_exe"
    exe_name = "vitrelle.exe"
    # The first start in a prefix also starts Wine's services: allow for it.
    start_timeout = 90.0
    exit_timeout = 30.0
    box_timeout = 60.0
    reads_box_text = True
    failed_switch_reports = True
    # The program remakes the lists of blank glyphs itself (Wine's glBitmap without data
    # would be dropped by Mesa's display lists, advance and all), so words stand apart.
    hud_blanks_advance = True

    def launch(self, session: xh.XSession, data):
        return session.start_wine(xh.windows_exe(), data)

    def close_request(self, session: xh.XSession, window: int) -> None:
        session.key("alt+F4", window=window)


def no_data_anywhere(session: xh.XSession, target) -> None:
    """A copy of the exe with no data beside it, started in a folder without data: one "Error"
    box that names the folder and the file looked for, no window, exit 1 once it is closed."""
    root = Path(tempfile.mkdtemp(prefix="vitrelle-nodata-"))
    try:
        (root / "program").mkdir()
        (root / "here").mkdir()
        exe = root / "program" / "vitrelle.exe"
        shutil.copy2(xh.windows_exe(), exe)
        program = session.start_wine(exe, root / "here")
        box = session.find_message_box("Error", timeout=target.box_timeout, program=program)
        want = (r"The program's data was not found: there is no model\\teaport\.txt in [A-Z]:\\.*\\here, "
                r"nor beside the program in [A-Z]:\\.*\\program\.\r?\n")
        if box.text is None or not re.match(want, box.text):
            raise AssertionError(f"box text {box.text!r}")
        if session.windows_titled(scenarios.CAPTION):
            raise AssertionError("a window came beside the box")
        session.dismiss_message_box(box, how="return")
        code = program.wait(timeout=target.exit_timeout)
        if code != 1:
            raise AssertionError(f"exit {code} after the box")
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main() -> int:
    not_run = xh.windows_exe_not_run("Xvfb", "xdotool", "xwininfo", "import", "convert", "wine", "wineboot", "wineserver")
    if not_run is not None:
        return not_run
    return scenarios.run(WindowsTarget(), extra=[
        ("no data anywhere: one box that says where it looked, exit 1", no_data_anywhere)])


if __name__ == "__main__":
    sys.exit(main())
