"""End to end: the pointer belongs to the window that has the focus. Both programs (the
Linux program and the Windows exe under Wine) on one Xvfb with a real window manager
(openbox: click to focus, a new window gets the focus) and a second window of another
client beside the program's.

- Started with the pointer anywhere, the program shows the start view: its first look
  puts the cursor at the fixed point and measures nothing, whatever the pointer's place.
- Started with the pointer outside its window, the program leaves the pointer there.
- After a box closed by a click on its OK button, the view is still the start view.
- While another window has the focus, the program neither moves the pointer nor turns
  by it, even with the pointer over its own window; given the focus back with the pointer
  over it, it puts the pointer at its fixed point again and turns nothing.

A frame is known to have been drawn when the HUD's frame-rate line has changed, which
happens only in frames; the checks of where the pointer is wait for that, never a time.

VITRELLE_FOCUS_ONLY=linux or =windows runs one program (while debugging).
"""

from __future__ import annotations

import os
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import test_drag_and_drop as dnd  # noqa: E402
import test_parity as parity  # noqa: E402
import xharness as xh  # noqa: E402

# The program's window: 640 x 480 at the origin, so the fixed point is the screen's (320, 240).
FIXED = (320, 240)
# The second window stands right of the program's.
OTHER_AT = (760, 200)
FRAME_TIMEOUT = 20.0


def hud_band(run: parity.Run) -> xh.Geometry:
    """The HUD's top lines, the frame rate among them."""
    return xh.Geometry(run.geometry.x, run.geometry.y, run.geometry.width, parity.BAND_TOP)


def frames_drawn(run: parity.Run, count: int = 2) -> None:
    """Waits until the program has drawn frames: the HUD's lines (the frame rate, sampled
    twice a second) changed count times."""
    band = hud_band(run)
    seen = run.session.screenshot().crop(band)
    for _ in range(count):
        def changed(shot: xh.Image, before=seen):
            crop = shot.crop(band)
            return crop if xh.differing_fraction(crop, before, tolerance=0) > 0 else None
        seen = run.session.wait_for_screen(changed, "a new frame (the frame-rate line never changed)",
                                           timeout=FRAME_TIMEOUT, interval=0.1)


def pointer(session: xh.XSession) -> tuple[int, int]:
    out = session.xdotool("getmouselocation", "--shell")
    fields = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(fields["X"]), int(fields["Y"])


def expect_pointer_stays(run: parity.Run, where: tuple[int, int], label: str) -> None:
    frames_drawn(run)
    got = pointer(run.session)
    if got != where:
        raise AssertionError(f"{run.program.name}, {label}: the pointer was moved to {got}, not left at {where}")


def expect_pointer_comes(run: parity.Run, where: tuple[int, int], label: str) -> None:
    deadline = time.monotonic() + FRAME_TIMEOUT
    while (got := pointer(run.session)) != where:
        if time.monotonic() > deadline:
            raise AssertionError(f"{run.program.name}, {label}: the pointer stays at {got}, never put at {where}")
        time.sleep(0.05)


def start_view_wherever_the_pointer_was(run: parity.Run) -> None:
    run.expect(parity.START, "the first frames, the pointer started off the centre")
    # The first look put it at the fixed point.
    expect_pointer_comes(run, FIXED, "the first look")


def pointer_outside_is_left_alone(run: parity.Run) -> None:
    assert run.case.pointer is not None
    run.expect(parity.START, "the first frames, the pointer outside the window")
    expect_pointer_stays(run, run.case.pointer, "the pointer outside the window at the start")


def another_window_has_the_focus(run: parity.Run) -> None:
    session = run.session
    run.expect(parity.START, "the start view")
    expect_pointer_comes(run, FIXED, "the first look")
    other = session.start(
        [dnd.PYTHON, str(dnd.SOURCE_SCRIPT), "--managed", "--at", "{},{}".format(*OTHER_AT),
         "--timeout", "120", str(run.data / "config.ini")],
        run.data, env={"GDK_BACKEND": "x11", "NO_AT_BRIDGE": "1"}, name="second window")
    dnd.wait_line(other, "ready")
    # The user turns to it as with Alt+Tab or the task bar (the program holds the pointer
    # while it has the focus, so a click could not get there).
    session.activate(session.find_window(dnd.SOURCE_TITLE, timeout=FRAME_TIMEOUT, program=other))
    if session.focused_window() == run.window:
        raise AssertionError("the window manager never gave the second window the focus")
    # The pointer goes where the user takes it, over the program's window too; no move turns.
    for where in ((900, 600), (100, 400), (600, 60)):
        session.mouse_move(*where)
        expect_pointer_stays(run, where, f"another window has the focus, the pointer at {where}")
    run.expect(parity.START, "moves while another window has the focus")
    # The focus comes back with the pointer over the window, off the centre: the first look
    # puts the pointer at the fixed point and turns nothing.
    session.activate(run.window)
    expect_pointer_comes(run, FIXED, "the focus given back")
    run.expect(parity.START, "the focus given back")


def start_view_after_a_box(run: parity.Run) -> None:
    # The box's OK was clicked: the pointer stood on the button, off the window's centre.
    run.expect(parity.START, "the frames after OK was clicked in the box")


CASES = [
    parity.Case("the start view with the pointer off the centre", start_view_wherever_the_pointer_was,
                pointer=(600, 400)),
    parity.Case("the pointer outside the window at the start", pointer_outside_is_left_alone, pointer=(900, 650)),
    parity.Case("another window takes the focus and gives it back", another_window_has_the_focus),
    parity.Case("OK clicked in a box, then the start view", start_view_after_a_box, args=("broken.glb",),
                prepare=parity.broken_model, box="Unable to show the model broken.glb:", box_by="click"),
]


def main() -> int:
    missing = xh.require_commands("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import", "convert")
    if missing:
        print(f"FAIL: missing commands: {', '.join(missing)} (scripts/install-deps.sh test)", flush=True)
        return 1
    dnd.PYTHON = dnd.gtk_python() or ""
    if not dnd.PYTHON:
        print("FAIL: no Python with GTK 3 (python3-gi, gir1.2-gtk-3.0: scripts/install-deps.sh test)", flush=True)
        return 1
    return parity.run_programs("pointer_focus", CASES, "VITRELLE_FOCUS_ONLY", window_manager=True)


if __name__ == "__main__":
    sys.exit(main())
