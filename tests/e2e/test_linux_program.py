"""End to end: the Linux program (build/vitrelle) on Xvfb.

Each case runs the binary from a throwaway data directory on one private display: the
window appears at its configured place and size and is drawn, Escape and a close request
end it with code 0, a missing model file at start-up or at a model switch brings up the
"Application Error" box and code 1 once the user closes it, and full-screen requests
behave as the display allows.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import xharness as xh  # noqa: E402

CAPTION = "Project: Vitrelle"
SCREEN = (1024, 768)


def start(session: xh.XSession, config: str | None, models=xh.START_MODELS):
    data = xh.make_data_dir(config, models)
    program = session.start([str(xh.linux_exe())], data)
    window = session.find_window(CAPTION, timeout=30, program=program)
    return program, window


def expect_exit(program: xh.Program, code: int, timeout: float = 20) -> None:
    got = program.wait(timeout)
    if got != code:
        raise AssertionError(f"exit code {got}, expected {code}; output:\n{program.output.text()}")


def expect_no_box(session: xh.XSession, title: str = "Error", during: float = 1.0) -> None:
    if not session.no_window_titled(title, during):
        raise AssertionError(f"unexpected '{title}' box")


def expect_escape_ends(session: xh.XSession, program: xh.Program, window: int) -> None:
    # Escape is looked at once per frame, so it is held as a user would, not tapped.
    got = session.hold_key_until_exit("Escape", program, window=window, timeout=20)
    if got != 0:
        raise AssertionError(f"exit code {got} after Escape; output:\n{program.output.text()}")


def expect_application_error(session: xh.XSession, program: xh.Program, how: str) -> None:
    box = session.find_message_box("Application Error", timeout=30, program=program)
    if not program.running():
        raise AssertionError("the program ended before the box was closed")
    session.dismiss_message_box(box, how=how)
    expect_exit(program, 1)


def send_close_request(display: str, window: int) -> None:
    """Asks the window to close the way a window manager does (WM_DELETE_WINDOW)."""
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise AssertionError(f"cannot open display {display}")
    try:
        ev = ClientMessage()
        ev.type = 33  # ClientMessage
        ev.window = window
        ev.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        ev.format = 32
        ev.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        ev.data[1] = 0  # CurrentTime
        x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(ev))
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


def wait_for_drawing(session: xh.XSession, g: xh.Geometry, timeout: float = 20) -> xh.Image:
    deadline = time.monotonic() + timeout
    while True:
        shot = session.screenshot()
        if len(shot.region_colours(g)) >= 2:
            return shot
        if time.monotonic() > deadline:
            raise AssertionError("the window shows a single colour: nothing is drawn")
        time.sleep(0.3)


def case_windowed_start_draws_and_escape_ends(session: xh.XSession) -> None:
    program, window = start(session, xh.windowed_config(640, 480, 0, 0))
    g = session.geometry(window)
    if (g.x, g.y, g.width, g.height) != (0, 0, 640, 480):
        raise AssertionError(f"window at {g}, expected 640x480 at (0, 0)")
    expect_no_box(session)
    wait_for_drawing(session, g)
    expect_escape_ends(session, program, window)


def case_window_at_its_configured_place(session: xh.XSession) -> None:
    program, window = start(session, xh.windowed_config(320, 240, 100, 50))
    g = session.geometry(window)
    if (g.x, g.y, g.width, g.height) != (100, 50, 320, 240):
        raise AssertionError(f"window at {g}, expected 320x240 at (100, 50)")
    expect_escape_ends(session, program, window)


def case_close_request_ends_with_zero(session: xh.XSession) -> None:
    program, window = start(session, xh.windowed_config(640, 480, 0, 0))
    time.sleep(0.5)
    send_close_request(session.display, window)
    expect_exit(program, 0)


def case_full_screen_defaults_without_config(session: xh.XSession) -> None:
    # No config.ini: full screen at 1024 x 768, the display's own size here.
    program, window = start(session, None)
    g = session.geometry(window)
    if (g.x, g.y, g.width, g.height) != (0, 0, *SCREEN):
        raise AssertionError(f"window at {g}, expected the whole {SCREEN} screen")
    expect_no_box(session)
    expect_escape_ends(session, program, window)


def case_full_screen_mode_the_display_lacks(session: xh.XSession) -> None:
    # The virtual display has no 800 x 600 mode: the switch fails, the program says so and
    # goes on in an 800 x 600 window.
    data = xh.make_data_dir("[MAIN]\nfulscreen=1\nwidth=800\nheight=600\n")
    program = session.start([str(xh.linux_exe())], data)
    box = session.find_message_box("Error", timeout=30, program=program)
    session.dismiss_message_box(box, how="return")
    window = session.find_window(CAPTION, timeout=30, program=program)
    g = session.geometry(window)
    if (g.width, g.height) != (800, 600):
        raise AssertionError(f"window {g}, expected 800x600")
    expect_escape_ends(session, program, window)


def case_word_for_fullscreen_means_full_screen(session: xh.XSession) -> None:
    # "no" is not a number, so the default (full screen) holds.
    program, window = start(session, "[MAIN]\nfulscreen=no\n")
    g = session.geometry(window)
    if (g.width, g.height) != SCREEN:
        raise AssertionError(f"window {g}, expected full screen {SCREEN}")
    expect_escape_ends(session, program, window)


def case_missing_start_model_reports_and_exits_one(session: xh.XSession) -> None:
    data = xh.make_data_dir(xh.windowed_config(), models=("teaport.txt", "plant.txt"))
    program = session.start([str(xh.linux_exe())], data)
    expect_application_error(session, program, how="return")


def case_missing_model_at_switch_reports_and_exits_one(session: xh.XSession) -> None:
    program, window = start(session, xh.windowed_config(), models=xh.START_MODELS)
    expect_no_box(session, during=0.5)
    session.key("3", window=window)  # model\sphere.txt is not there
    expect_application_error(session, program, how="click")


CASES = [
    ("windowed start draws, Escape ends with 0", case_windowed_start_draws_and_escape_ends),
    ("window at its configured place and size", case_window_at_its_configured_place),
    ("close request ends with 0", case_close_request_ends_with_zero),
    ("no config.ini: full screen 1024x768", case_full_screen_defaults_without_config),
    ("fulscreen=no: full screen", case_word_for_fullscreen_means_full_screen),
    ("full screen at a mode the display lacks: box, then windowed", case_full_screen_mode_the_display_lacks),
    ("missing model\\box.txt: Application Error, exit 1", case_missing_start_model_reports_and_exits_one),
    ("missing model at key 3: Application Error, exit 1", case_missing_model_at_switch_reports_and_exits_one),
]


def main() -> int:
    exe = xh.linux_exe()
    if not exe.is_file():
        print(f"FAIL: {exe} does not exist", flush=True)
        return 1
    missing = xh.require_commands("Xvfb", "xdotool", "xwininfo", "import", "convert")
    if missing:
        print(f"FAIL: missing commands: {', '.join(missing)}", flush=True)
        return 1
    with xh.XSession("linux_program", screen=f"{SCREEN[0]}x{SCREEN[1]}x24") as session:
        return xh.run_cases(session, CASES)


if __name__ == "__main__":
    sys.exit(main())
