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
import sys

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


def main() -> int:
    not_run = xh.windows_exe_not_run("Xvfb", "xdotool", "xwininfo", "import", "convert", "wine", "wineboot", "wineserver")
    if not_run is not None:
        return not_run
    return scenarios.run(WindowsTarget())


if __name__ == "__main__":
    sys.exit(main())
