"""End to end: full screen on a display that really has display modes.

Xvfb has a single mode, so these cases run on a real X server, Xorg with its "dummy" video
driver, whose monitor accepts only rates near 60 Hz: sizes such as 1024x768 and 800x600
exist, but none at the 85 Hz that the shipped defaults ask for. Both programs (the Linux
program and the exe under Wine) must

- switch the display to 800x600 at the display's own rate when 800x600 at 85 Hz is refused
  (the screen's current size, read with xrandr while the program runs, is 800x600), with
  no message, the window covering it;
- for a size the display cannot show at any rate (1000x700): say "Unable to switch to
  fullscreen!", leave the display as it was and open a window of that size.
"""

from __future__ import annotations

import os
import re
import shutil
import sys
import tempfile
import time
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import scenarios  # noqa: E402
import test_linux_program  # noqa: E402
import test_windows_exe  # noqa: E402
import xharness as xh  # noqa: E402

DESKTOP = (1024, 768)
XORG_CONF = """
Section "Monitor"
  Identifier "Monitor0"
  HorizSync 5.0-1000.0
  VertRefresh 58.0-62.0
  Modeline "1024x768_60" 63.50 1024 1072 1176 1328 768 771 775 798 -hsync +vsync
  Modeline "800x600_60" 38.25 800 832 912 1024 600 603 607 624 -hsync +vsync
EndSection
Section "Device"
  Identifier "Card0"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Screen"
  Identifier "Screen0"
  Device "Card0"
  Monitor "Monitor0"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1024x768_60" "800x600_60"
  EndSubSection
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
"""


class XorgSession(xh.XSession):
    """An Xorg server with the dummy driver in place of Xvfb."""

    def start_xvfb(self, timeout: float = 20.0) -> str:
        self._dir = tempfile.mkdtemp(prefix="vitrelle-xorg-")
        conf = Path(self._dir) / "xorg.conf"
        conf.write_text(XORG_CONF)
        (Path(self._dir) / "conf.d").mkdir()
        log = Path(self._dir) / "Xorg.log"
        self._xvfb, self.display = xh.start_x_server(
            ["Xorg", "-config", str(conf), "-configdir", str(Path(self._dir) / "conf.d"), "-logfile", str(log),
             "-noreset", "-nolisten", "tcp", "-novtswitch", "-sharevts"],
            "Xorg (dummy driver)", timeout, lambda: log.read_text(errors="replace")[-2000:] if log.exists() else "")
        xh.log(f"Xorg (dummy) on {self.display}")
        return self.display

    def close(self) -> None:
        super().close()
        if getattr(self, "_dir", None):
            shutil.rmtree(self._dir, ignore_errors=True)

    def screen_size(self) -> tuple[int, int]:
        out = self._run(["xrandr", "--current"]).stdout.decode()
        m = re.search(r"current (\d+) x (\d+)", out)
        if not m:
            raise xh.HarnessError(f"xrandr says: {out[:200]}")
        return int(m.group(1)), int(m.group(2))

    def reset_mode(self) -> None:
        """Back to the desktop's mode, whatever a program left behind."""
        self._run(["xrandr", "--output", "DUMMY0", "--mode", "1024x768_60"], check=False)
        deadline = time.monotonic() + 10
        while self.screen_size() != DESKTOP:
            if time.monotonic() > deadline:
                raise xh.HarnessError(f"the display stays at {self.screen_size()}")
            time.sleep(0.1)


def switched_at_own_rate(session: XorgSession, target: scenarios.Target) -> None:
    session.reset_mode()
    program = scenarios.launch(session, target, "[MAIN]\nfulscreen=1\nwidth=800\nheight=600\nfrequency=85\n")
    window = session.find_window(scenarios.CAPTION, timeout=target.start_timeout, program=program)
    deadline = time.monotonic() + 20
    while session.screen_size() != (800, 600):
        if time.monotonic() > deadline or not program.running():
            raise AssertionError(f"the display stays at {session.screen_size()}; output:\n{program.output.text()}")
        time.sleep(0.2)
    scenarios.expect_geometry(session, window, (0, 0, 800, 600))
    scenarios.expect_no_box(session)
    scenarios.expect_escape_ends(session, target, program, window)


def size_the_display_lacks(session: XorgSession, target: scenarios.Target) -> None:
    session.reset_mode()
    program = scenarios.launch(session, target, "[MAIN]\nfulscreen=1\nwidth=1000\nheight=700\n")
    box = session.find_message_box("Error", timeout=target.box_timeout, program=program)
    if target.reads_box_text and box.text != "Unable to switch to fullscreen!":
        raise AssertionError(f"box text {box.text!r}")
    session.dismiss_message_box(box, how="return")
    window = session.find_window(scenarios.CAPTION, timeout=target.start_timeout, program=program)
    scenarios.expect_geometry(session, window, (0, 0, 1000, 700))
    if session.screen_size() != DESKTOP:
        raise AssertionError(f"the display switched to {session.screen_size()}")
    scenarios.expect_escape_ends(session, target, program, window)


CASES = [
    ("800x600 where the display lacks 85 Hz: switched at the display's rate", switched_at_own_rate),
    ("1000x700, a size the display lacks: the message, then a window", size_the_display_lacks),
]


def main() -> int:
    missing = xh.require_commands("Xorg", "xrandr", "xdotool", "xwininfo", "import", "wine", "wineserver")
    if missing or not Path("/usr/lib/xorg/modules/drivers/dummy_drv.so").is_file():
        print(f"FAIL: missing {', '.join(missing) or 'the Xorg dummy driver'} (scripts/install-deps.sh test)",
              flush=True)
        return 1
    targets = [test_linux_program.TARGET, test_windows_exe.WindowsTarget()]
    for t in targets:
        exe = xh.linux_exe() if t.exe_name == "vitrelle" else xh.windows_exe()
        if not exe.is_file():
            print(f"FAIL: {exe} does not exist", flush=True)
            return 1
    cases = [(f"{name} [{t.name}]", (lambda s, fn=fn, t=t: fn(s, t))) for t in targets for name, fn in CASES]
    started = time.monotonic()
    with XorgSession("display_modes") as session:
        status = xh.run_cases(session, cases, overall_timeout=400.0)
    print(f"display_modes: {time.monotonic() - started:.1f} s", flush=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
