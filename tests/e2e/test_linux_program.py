"""End to end: the Linux program (build/vitrelle) on Xvfb, through the shared scenarios.

Here a close request is the window manager's WM_DELETE_WINDOW, and a full-screen mode the
display lacks makes the switch fail outright: the "Error" box comes before the window.
"""

from __future__ import annotations

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import scenarios  # noqa: E402
import xharness as xh  # noqa: E402


class LinuxTarget(scenarios.Target):
    name = "linux_program"
    exe_name = "vitrelle"
    failed_switch_reports = True

    def launch(self, session: xh.XSession, data):
        return session.start([str(xh.linux_exe())], data)

    def close_request(self, session: xh.XSession, window: int) -> None:
        session.send_delete_window(window)


def main() -> int:
    exe = xh.linux_exe()
    if not exe.is_file():
        print(f"FAIL: {exe} does not exist", flush=True)
        return 1
    missing = xh.require_commands("Xvfb", "xdotool", "xwininfo", "import", "convert")
    if missing:
        print(f"FAIL: missing commands: {', '.join(missing)}", flush=True)
        return 1
    return scenarios.run(LinuxTarget())


if __name__ == "__main__":
    sys.exit(main())
