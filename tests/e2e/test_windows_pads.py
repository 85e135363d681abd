"""End to end: the Windows backend's game controllers under Wine on Xvfb, with XInput
scripted. The probe (tests/windows_pads/pads_probe.cpp, built in the Windows tree) makes a
window in front, puts its own reader in XInput's place, plugs a pad in mid-run, checks
the walk and look of its sticks (XInput's dead zones and its up positive) and each
button's key message or model step, and pulls it out. It prints each failed check and
ends with exit 0 when all held.
"""

from __future__ import annotations

import os
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written next to the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import xharness as xh  # noqa: E402


def probe_path():
    return xh.source_dir() / "build-windows" / "tests" / "windows_pads" / "pads_probe.exe"


def pads(session: xh.XSession) -> None:
    session.prepare_wine()
    done = subprocess.run(["wine", str(probe_path())], env=session.env(), cwd="/tmp", stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=120)
    out = done.stdout.decode(errors="replace").replace("\r", "")
    if done.returncode != 0 or "pads: ok" not in out:
        raise AssertionError(f"the probe ended with {done.returncode}:\n{out}{done.stderr.decode(errors='replace')}")


def main() -> int:
    not_run = xh.windows_exe_not_run("Xvfb", "wine", "wineboot", "wineserver")
    if not_run is not None:
        return not_run
    if not probe_path().is_file():
        print(f"NOT RUN: {probe_path()} does not exist (the Windows build makes it)", flush=True)
        return xh.EXIT_NOT_RUN
    with xh.XSession("windows_pads") as session:
        return xh.run_cases(session, [("a scripted pad: walk, look, each button, plugged in and pulled out", pads)])


if __name__ == "__main__":
    sys.exit(main())
