"""End to end: the Windows program (build-windows/vitrelle.exe) under Wine on Xvfb.

Each case runs the exe from a throwaway data directory on one private display with one
throwaway Wine prefix: the window appears with its caption and configured size, Escape
and a close request end it with code 0, and a missing model file, at start-up or at a
model switch, brings up the "Application Error" box and code 1 once the user closes it.
"""

from __future__ import annotations

import os
import sys
import time

sys.dont_write_bytecode = True  # nothing written next to the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import xharness as xh  # noqa: E402

CAPTION = "Project: Vitrelle"
SCREEN = (1024, 768)


def start(session: xh.XSession, config: str | None, models=xh.START_MODELS):
    data = xh.make_data_dir(config, models)
    program = session.start_wine(xh.windows_exe(), data)
    # The first start in a prefix also starts Wine's services: allow for it.
    window = session.find_window(CAPTION, timeout=90)
    return program, window


def expect_no_error_box(session: xh.XSession, during: float = 1.0, title: str = "Error") -> None:
    if not session.no_window_titled(title, during):
        box = session.find_message_box(title, timeout=1)
        raise AssertionError(f"unexpected '{title}' box: {box.text!r}")


def expect_exit(program: xh.Program, code: int, timeout: float = 30) -> None:
    got = program.wait(timeout)
    if got != code:
        raise AssertionError(f"exit code {got}, expected {code}; output:\n{program.output.text()}")


def expect_escape_ends(session: xh.XSession, program: xh.Program, window: int) -> None:
    # Escape is looked at once per frame, so it is held as a user would, not tapped.
    got = session.hold_key_until_exit("Escape", program, window=window, timeout=30)
    if got != 0:
        raise AssertionError(f"exit code {got} after Escape; output:\n{program.output.text()}")


def expect_application_error(session: xh.XSession, program: xh.Program, how: str) -> None:
    box = session.find_message_box("Application Error", timeout=60)
    if box.text is not None:
        if "File not found" not in box.text or "Exception " not in box.text or "vitrelle.exe" not in box.text:
            raise AssertionError(f"unexpected box text {box.text!r}")
        xh.log(f"box text: {box.text!r}")
    if not program.running():
        raise AssertionError("the program ended before the box was closed")
    session.dismiss_message_box(box, how=how)
    expect_exit(program, 1)


def case_windowed_start_draws_and_escape_ends(session: xh.XSession) -> None:
    program, window = start(session, xh.windowed_config(640, 480, 0, 0))
    g = session.geometry(window)
    if (g.x, g.y, g.width, g.height) != (0, 0, 640, 480):
        raise AssertionError(f"window at {g}, expected 640x480 at (0, 0)")
    expect_no_error_box(session)
    # Frames keep coming: the client area shows more than one colour.
    deadline = time.monotonic() + 20
    while len(session.screenshot().region_colours(g)) < 2:
        if time.monotonic() > deadline:
            raise AssertionError("the window shows a single colour: nothing is drawn")
        time.sleep(0.5)
    expect_escape_ends(session, program, window)


def case_close_request_ends_with_zero(session: xh.XSession) -> None:
    # Alt+F4 is a system key: the default procedure turns it into WM_CLOSE.
    program, window = start(session, xh.windowed_config(640, 480, 0, 0))
    session.key("alt+F4", window=window)
    expect_exit(program, 0)


def case_full_screen_defaults_without_config(session: xh.XSession) -> None:
    # No config.ini: full screen at 1024 x 768, which is the display's own mode here.
    program, window = start(session, None)
    g = session.geometry(window)
    if (g.x, g.y, g.width, g.height) != (0, 0, *SCREEN):
        raise AssertionError(f"window at {g}, expected the whole {SCREEN} screen")
    expect_no_error_box(session)
    expect_escape_ends(session, program, window)


def case_rejected_display_mode_goes_on_silently(session: xh.XSession) -> None:
    # The virtual display has one mode; 800 x 600 is rejected with a code other than
    # "failed", which the program takes as success: no box, an 800 x 600 window.
    config = "[MAIN]\nfulscreen=1\nwidth=800\nheight=600\n"
    program, window = start(session, config)
    g = session.geometry(window)
    if (g.width, g.height) != (800, 600):
        raise AssertionError(f"window {g}, expected 800x600")
    expect_no_error_box(session)
    expect_escape_ends(session, program, window)


def case_missing_start_model_reports_and_exits_one(session: xh.XSession) -> None:
    data = xh.make_data_dir(xh.windowed_config(), models=("teaport.txt", "plant.txt"))
    program = session.start_wine(xh.windows_exe(), data)
    expect_application_error(session, program, how="return")


def case_missing_model_at_switch_reports_and_exits_one(session: xh.XSession) -> None:
    # The load fails inside the window procedure, called from DispatchMessageA: the error
    # must cross back to the program body and end in the same box.
    program, window = start(session, xh.windowed_config(), models=xh.START_MODELS)
    expect_no_error_box(session, during=0.5)
    session.key("3", window=window)  # model\sphere.txt is not there
    expect_application_error(session, program, how="click")


def scene_part(shot: xh.Image, g: xh.Geometry) -> bytes:
    """The window's pixels below the HUD lines (the frame-rate figure there changes by itself)."""
    rows = []
    for y in range(g.y + 60, g.y + g.height):
        start = (y * shot.width + g.x) * 3
        rows.append(shot.data[start:start + g.width * 3])
    return b"".join(rows)


def wait_for_change(session: xh.XSession, g: xh.Geometry, before: bytes, what: str, timeout: float = 20) -> bytes:
    deadline = time.monotonic() + timeout
    while True:
        now = scene_part(session.screenshot(), g)
        if now != before:
            return now
        if time.monotonic() > deadline:
            raise AssertionError(f"the picture did not change after {what}")
        time.sleep(0.5)


def settled_picture(session: xh.XSession, g: xh.Geometry, timeout: float = 30) -> bytes:
    """Waits until two screenshots a second apart show the same scene (nothing moves by itself)."""
    deadline = time.monotonic() + timeout
    last = scene_part(session.screenshot(), g)
    while True:
        time.sleep(1.0)
        now = scene_part(session.screenshot(), g)
        if now == last:
            return now
        if time.monotonic() > deadline:
            raise AssertionError("the picture never settles")
        last = now


def case_hologram_key_toggles_and_model_key_loads(session: xh.XSession) -> None:
    program, window = start(session, xh.windowed_config(640, 480, 0, 0), models=xh.ALL_MODELS)
    g = session.geometry(window)
    plain = settled_picture(session, g)
    session.key("h", window=window)
    wait_for_change(session, g, plain, "key H (hologram on)")
    session.key("h", window=window)
    back = settled_picture(session, g)
    if back != plain:
        raise AssertionError("a second H did not bring the plain picture back")
    # The largest model is read inside the key's message; the program goes on drawing.
    session.key("5", window=window)
    expect_no_error_box(session, during=2.0, title="Application Error")
    if not program.running():
        raise AssertionError(f"the program ended after key 5: {program.output.text()}")
    expect_escape_ends(session, program, window)


CASES = [
    ("windowed start draws, Escape ends with 0", case_windowed_start_draws_and_escape_ends),
    ("close request (Alt+F4) ends with 0", case_close_request_ends_with_zero),
    ("no config.ini: full screen 1024x768", case_full_screen_defaults_without_config),
    ("rejected display mode: no box, goes on", case_rejected_display_mode_goes_on_silently),
    ("H toggles the hologram, key 5 loads a model", case_hologram_key_toggles_and_model_key_loads),
    ("missing model\\box.txt: Application Error, exit 1", case_missing_start_model_reports_and_exits_one),
    ("missing model at key 3: Application Error, exit 1", case_missing_model_at_switch_reports_and_exits_one),
]


def main() -> int:
    exe = xh.windows_exe()
    if not exe.is_file():
        print(f"NOT RUN: {exe} does not exist; build it with\n"
              f"  cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake\n"
              f"  cmake --build build-windows", flush=True)
        return xh.EXIT_NOT_RUN
    missing = xh.require_commands("Xvfb", "xdotool", "xwininfo", "import", "convert", "wine", "wineboot", "wineserver")
    if missing:
        print(f"NOT RUN: missing commands: {', '.join(missing)}", flush=True)
        return xh.EXIT_NOT_RUN
    with xh.XSession("windows_exe", screen=f"{SCREEN[0]}x{SCREEN[1]}x24") as session:
        return xh.run_cases(session, CASES)


if __name__ == "__main__":
    sys.exit(main())
