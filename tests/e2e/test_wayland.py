"""The Linux program on a Wayland compositor (sway, headless), natively and through Xwayland:
the same frames as on X11 for the same input, and the same ends.

Each case starts the program in a fresh copy of the built data directory, with the virtual
pointer placed where the case says, feeds keys and pointer motion through our input client,
and at each checkpoint compares the 3D band of the frame with `vitrelle-shot` at the state
the program's rules predict, with the parity test's helpers and tolerances (the same
software renderer draws both; the compositor copies the program's pixels unchanged, so
nothing new needs absorbing). Natively there is no DISPLAY at all, so SDL's X11 driver
finds no server and Wayland serves (and once more with DISPLAY set but Wayland asked for
by SDL_VIDEODRIVER); through Xwayland DISPLAY is set beside WAYLAND_DISPLAY, as in a
desktop session, and X11 serves. Each case checks which one drew the window.

A failing case leaves the screenshot, the reference and the programs' output and sway's log
under build/e2e-artifacts/ (wayland-*).
"""

from __future__ import annotations

import os
import re
import sys
import time
from dataclasses import dataclass, field

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import test_clip as clip  # noqa: E402
import test_parity as parity  # noqa: E402
import test_picture as picture  # noqa: E402
import wlharness as wl  # noqa: E402
import xharness as xh  # noqa: E402
from test_parity import START, START_CAMERA, State, tdiv, turn  # noqa: E402

SIZE = (640, 480)
CENTRE = (SIZE[0] // 2, SIZE[1] // 2)
# A lost display must end the program this soon, as on X11.
PROMPT = 2.0


@dataclass(frozen=True)
class Kind:
    """How the program reaches the compositor."""

    name: str
    shell: str  # what sway calls the window's protocol: xdg_shell natively, else xwayland
    with_x: bool  # DISPLAY is set (to sway's Xwayland)
    driver: str | None = None  # SDL_VIDEODRIVER

    @property
    def xwayland(self) -> bool:
        return self.shell == "xwayland"

    def env(self, session: wl.WaylandSession) -> dict[str, str]:
        env = {"DISPLAY": session.x_display()} if self.with_x else {}
        if self.driver:
            env["SDL_VIDEODRIVER"] = self.driver
        return env


# No X server at all; X beside Wayland, with Wayland asked for by name; X beside Wayland.
NATIVE = Kind("wayland", "xdg_shell", with_x=False)
CHOSEN = Kind("wayland-by-name", "xdg_shell", with_x=True, driver="wayland")
XWAYLAND = Kind("xwayland", "xwayland", with_x=True)


@dataclass
class Case:
    name: str
    steps: object  # steps(run) -> None
    pointer: tuple[int, int] = CENTRE  # where the pointer waits when the program starts
    end: str = "escape"  # "escape", or "done" when the steps end the program themselves
    kinds: tuple[Kind, ...] = field(default=(NATIVE, XWAYLAND))


class Run:
    def __init__(self, session: wl.WaylandSession, kind: Kind, case: Case) -> None:
        self.session = session
        self.kind = kind
        self.case = case
        self.data = xh.make_data_dir(xh.windowed_config(*SIZE), xh.ALL_MODELS)
        session.own(self.data)
        self.process: xh.Program | None = None
        self.checked = 0

    def start(self) -> None:
        self.session.pointer_to(*self.case.pointer)
        if self.kind.xwayland:
            self.session.tell_xwayland_pointer(*self.case.pointer)
        self.process = self.session.start_program(self.data, self.kind.env(self.session))
        view = self.session.find_window(wl.CAPTION, self.process)
        if view.get("shell") != self.kind.shell:
            raise AssertionError(f"the window came through {view.get('shell')}, not {self.kind.shell}")
        # The configuration floats the window to the top left corner as it maps.
        deadline = time.monotonic() + 10.0
        while True:
            r = view["rect"]
            if (r["x"], r["y"], r["width"], r["height"]) == (0, 0, *SIZE):
                break
            if time.monotonic() > deadline:
                raise AssertionError(f"the window stands at {r}, not at (0, 0) sized {SIZE}")
            time.sleep(0.1)
            view = self.session.find_window(wl.CAPTION, self.process)
        parity.wait_for_first_frame(self.session, 0, 0, timeout=30.0)

    def band(self) -> xh.Geometry:
        return xh.Geometry(0, parity.BAND_TOP, SIZE[0], SIZE[1] - parity.BAND_TOP)

    def reference_band(self, state: State) -> bytes:
        band = self.band()
        return parity.reference(self.data, state, SIZE).crop(xh.Geometry(0, parity.BAND_TOP, band.width,
                                                                          band.height))

    def expect(self, state: State, label: str) -> None:
        """The frame comes to the reference at this state, and stays there."""
        self.expect_one_of([state], label)

    def expect_one_of(self, states: list[State], label: str) -> int:
        """The frame comes to one of these states and stays there; returns which."""
        self.checked += 1
        wants = [self.reference_band(st) for st in states]
        found = parity.expect_settled(self.session, self.band(), wants, label,
                                      lambda i, what: self.fail(states[i], label, what))
        if len(states) > 1:
            xh.log(f"{self.kind.name}, {label}: predicted state {found + 1} of {len(states)}")
        return found

    def fail(self, state: State, label: str, what: str) -> None:
        stem = f"wayland-{parity.slug(self.case.name)}-{self.kind.name}-{self.checked}"
        arts = xh.artifacts_dir()
        shot = self.session.screenshot(save_as=arts / f"{stem}-program.png")
        parity.write_png(parity.reference(self.data, state, SIZE), arts / f"{stem}-reference.png")
        share = parity.differing(shot.crop(self.band()), self.reference_band(state))
        raise AssertionError(f"{self.kind.name}, {label}: the frame {what} ({share:.1%} of the band differs "
                             f"from vitrelle-shot {' '.join(state.shot_args(SIZE))}); see {arts / stem}-*.png")

    def finish(self) -> None:
        assert self.process is not None
        if self.case.end == "escape":
            code = self.session.hold_key_until_exit("Escape", self.process, timeout=20.0)
            if code != 0:
                raise AssertionError(f"exit code {code} after Escape; output:\n{self.process.output.text()}")


def ends_within(program: xh.Program, seconds: float, what: str) -> int:
    started = time.monotonic()
    try:
        code = program.wait(seconds)
    except xh.HarnessError:
        raise AssertionError(f"the program still runs {seconds:.0f} s after {what}") from None
    xh.log(f"the program ended {time.monotonic() - started:.2f} s after {what}, code {code}")
    return code


# --- the cases -----------------------------------------------------------------------------------


def start_view(run: Run) -> None:
    run.expect(START, "start view")


def a_digit(run: Run) -> None:
    run.session.key("5")
    run.expect(State(model=5), "key 5")


def hologram(run: Run) -> None:
    run.session.key("h")
    run.expect(State(hologram=True), "H")


def pointer_moves(run: Run) -> None:
    # The pointer entered at the window's centre, the point each frame puts it back at: no
    # turn. A move by (100, 40) sends a mouse move at (420, 280): the window procedure turns
    # (320 - 420) div 10 = -10 and wraps the heading; the next frame measures the same place
    # against the centre, (320 - 420) div 20 = -5 and (280 - 240) div 20 = +2 of pitch, and
    # puts the pointer back, a mouse move at the centre (no turn, a wrap). Then nothing
    # moves, so the view stands still. The next move, (-60, -20), counts from where the
    # pointer was put back, not from where it had gone: +6, then +3 and -1 of pitch.
    #
    # Natively the program knows the pointer's place only from the motion events, so the
    # window procedure always sees the move before the frame measures it. X tells a frame
    # the pointer's place as soon as the server has it, often before the program has read
    # the motion event: the frame then turns first and puts the pointer back, and the move
    # merges with the put-back's move into one at the centre, so the window procedure's turn
    # is lost. That is X11's behaviour (Xvfb's too) and stays so: Xwayland may show either.
    run.expect(START, "the pointer at the window's centre")
    camera = START_CAMERA
    for dx, dy in ((100, 40), (-60, -20)):
        x, y = CENTRE[0] + dx, CENTRE[1] + dy
        run.session.pointer_by(dx, dy)
        frame_yaw, frame_pitch = tdiv(CENTRE[0] - x, 20), tdiv(y - CENTRE[1], 20)
        states = [State(camera=turn(camera, [(tdiv(CENTRE[0] - x, 10), True), (frame_yaw, False), (0, True)],
                                    [frame_pitch]))]
        if run.kind.xwayland:
            states.append(State(camera=turn(camera, [(frame_yaw, False), (0, True)], [frame_pitch])))
        camera = states[run.expect_one_of(states, f"pointer moved by ({dx}, {dy})")].camera


def focus_elsewhere(run: Run) -> None:
    # Another workspace takes the keyboard focus; the pointer moves meanwhile. Back on the
    # program's workspace the pointer enters the window off its centre, at (470, 340): the
    # first look after the regained focus counts from the point it puts the pointer at and
    # turns nothing, and neither does the entry's mouse move.
    run.expect(START, "the pointer at the window's centre")
    run.session.swaymsg("workspace", "elsewhere")
    run.session.pointer_by(150, 100)
    run.session.swaymsg("workspace", "1")
    run.expect(START, "the focus back, the pointer moved meanwhile")
    # The look is the program's again: a move turns by the rules.
    run.session.pointer_by(-60, 0)
    x = CENTRE[0] - 60
    run.expect(State(camera=turn(START_CAMERA, [(tdiv(CENTRE[0] - x, 10), True), (tdiv(CENTRE[0] - x, 20), False),
                                                (0, True)])), "a move after the focus came back")


def f12_pictures(run: Run) -> None:
    # HOME is the rig's folder and has no user-dirs.dirs: the pictures go to ~/Pictures,
    # made by the program.
    folder = run.session.root / "Pictures"
    for state, keys in ((START, ()), (State(hologram=True), ("h",))):
        if keys:
            run.session.key(*keys)
            run.expect(state, "the hologram before F12")
        before = {p.name for p in folder.glob("Vitrelle *.png")} if folder.is_dir() else set()
        run.session.key("F12")
        path = picture.wait_for_new_file(folder, before)
        picture.check_picture(run, path, state, f"wayland, {'hologram' if state.hologram else 'start view'}")


def f9_clip(run: Run) -> None:
    # No user-dirs.dirs here either: the clip goes to ~/Videos, made by the program.
    folder = run.session.root / "Videos"
    run.session.key("h")
    run.expect(State(hologram=True), "the hologram before F9")
    before = clip.clips_in(folder)
    run.session.key("F9")
    path = clip.wait_for_new_clip(folder, before, timeout=60.0)
    clip.check_turntable_clip(run, path, "wayland")
    run.expect(State(hologram=True), "the view after the clip")


def close_request(run: Run) -> None:
    run.expect(START, "start view")
    run.session.swaymsg(f'[title="^{re.escape(wl.CAPTION)}$"]', "kill")
    code = ends_within(run.process, 10.0, "the close request")
    if code != 0:
        raise AssertionError(f"exit code {code} after the close request; output:\n{run.process.output.text()}")


def compositor_killed(run: Run) -> None:
    run.expect(START, "start view")
    try:
        run.session.kill_compositor()
        code = ends_within(run.process, PROMPT, "the compositor was killed")
        time.sleep(0.3)  # the output collector reads the last line
        text = run.process.output.text()
        if code != 1 or "vitrelle: lost the connection to the display" not in text:
            raise AssertionError(f"exit {code}, output {text!r}")
    finally:
        run.session.restart_compositor()


CASES = [
    # Natively the pointer stays outside the window, so no pointer event ever comes: the
    # frames must not turn (the place is unknown, so it is taken to be where the program puts
    # it). Through Xwayland it waits at the centre, as in the X11 cases: X tells a client
    # where the pointer was last seen over any X window, wherever it is now.
    Case("start view, the pointer outside the window; Escape ends with 0", start_view, pointer=(900, 700),
         kinds=(NATIVE,)),
    Case("start view; Escape ends with 0", start_view, kinds=(CHOSEN, XWAYLAND)),
    Case("a digit", a_digit),
    Case("H", hologram),
    Case("a pointer move turns by the rules, then stands still", pointer_moves),
    Case("F12 saves the view without the HUD", f12_pictures, kinds=(NATIVE,)),
    Case("the focus on another workspace and back: no turn", focus_elsewhere, kinds=(NATIVE,)),
    Case("F9 records one turntable cycle", f9_clip, kinds=(NATIVE,)),
    Case("a close request ends with 0", close_request, end="done"),
    Case("the compositor killed: exit 1 within 2 s, a line on stderr", compositor_killed, end="done"),
]


def run_case(session: wl.WaylandSession, kind: Kind, case: Case) -> None:
    if not session.compositor_running():
        session.restart_compositor()
    run = Run(session, kind, case)
    run.start()
    case.steps(run)
    run.finish()


def main() -> int:
    missing = wl.missing_pieces() + xh.require_commands("convert", "ffprobe", "ffmpeg")
    for exe in (xh.linux_exe(), parity.shot_exe()):
        if not exe.is_file():
            missing.append(str(exe))
    if missing:
        print(f"FAIL: the Wayland rig lacks: {', '.join(missing)}", flush=True)
        return 1
    cases = [(f"{case.name} [{kind.name}]", (lambda s, k=kind, c=case: run_case(s, k, c)))
             for kind in (NATIVE, CHOSEN, XWAYLAND) for case in CASES if kind in case.kinds]
    started = time.monotonic()
    with wl.WaylandSession("wayland") as session:
        status = xh.run_cases(session, cases, overall_timeout=400.0)
    print(f"wayland: {time.monotonic() - started:.1f} s", flush=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
