"""Parity: the Linux program (build/vitrelle on Xvfb) and the Windows exe (under Wine on the
same Xvfb) fed the same input must show the same frames, and those frames must be the ones
the program's own rules predict. This is the one place that says how the two platforms agree.

Each case starts each program in a fresh copy of the built data directory with the pointer
already at the window's centre, feeds the same keys and pointer moves, and at each
checkpoint compares the 3D part of the frame (the band below the HUD lines, whose frame
rate changes by itself) with `vitrelle-shot` rendered at the state the rules predict: the
camera, the model on the stand and the display mode. Both programs and vitrelle-shot draw
with the same software renderer, so equal states give equal pixels.

A failing case leaves the program's screenshot, the reference and both programs' output
under build/e2e-artifacts/ (parity-<case>-<program>.png, parity-<case>-reference.png).
VITRELLE_PARITY_ONLY=linux or =windows runs one program (while debugging).
"""

from __future__ import annotations

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import xharness as xh  # noqa: E402

CAPTION = "Project: Vitrelle"
SCREEN = (1024, 768)
# The HUD's lines stand in the top 30 rows; everything below is the 3D scene.
BAND_TOP = 40
# What the tolerance absorbs: the programs sum the camera's heading in single precision
# step by step (3.6 - 5 + 10), the reference parses the sum from text, and the last bit
# of a float can move an edge pixel of a polygon or a texel sample. 8 levels per channel
# and at most 0.3 % of the band's pixels; a wrong turn of even one degree, a wrong model
# or a wrong mode changes far more than that.
CHANNEL_TOLERANCE = 8
PIXEL_SHARE = 0.003
START_CAMERA = (1.4, 7.0, 3.6, 0.0)


@dataclass(frozen=True)
class State:
    """What a frame shows: camera (x, z, heading, pitch), model state, hologram, viewport."""

    camera: tuple[float, float, float, float] = START_CAMERA
    model: int = 1
    hologram: bool = False
    viewport: tuple[int, int] | None = None  # None: the configured size

    def shot_args(self, size: tuple[int, int]) -> list[str]:
        w, h = self.viewport or size
        args = ["--size", f"{w}x{h}", "--camera", ",".join(f"{v:g}" for v in self.camera)]
        if self.model != 1:
            args += ["--model", str(self.model)]
        if self.hologram:
            args.append("--hologram")
        return args


@dataclass
class Case:
    name: str
    steps: object  # steps(run) -> None; run.expect(state, label) at each checkpoint
    size: tuple[int, int] = (640, 480)
    place: tuple[int, int] = (0, 0)
    layout: str | None = None  # an X keyboard layout for the case (setxkbmap arguments)
    end: str = "escape"  # how the program ends: "escape", or "exit0" when the steps end it
    args: tuple[str, ...] = ()  # the program's command line
    prepare: object = None  # prepare(run) before the start: files in run.data, run.reference_data
    programs: tuple[str, ...] = ("linux", "windows")
    box: str | None = None  # the start of the "Vitrelle" box's text that comes before the window
    pointer: tuple[int, int] | None = None  # where the pointer waits at the start; None: the window's centre
    box_by: str = "return"  # how the box is closed: "return", or "click" on its OK button


# --- the two programs ---------------------------------------------------------------------------


class Program:
    name = "?"
    start_timeout = 30.0

    def launch(self, session: xh.XSession, data: Path, args=()) -> xh.Program:
        raise NotImplementedError


class Linux(Program):
    name = "linux"

    def launch(self, session, data, args=()):
        return session.start([str(xh.linux_exe()), *args], data)


class Windows(Program):
    name = "windows"
    start_timeout = 90.0

    def launch(self, session, data, args=()):
        return session.start_wine(xh.windows_exe(), data, args)


# --- one run of one case on one program ----------------------------------------------------------


class Run:
    def __init__(self, session: xh.XSession, program: Program, case: Case) -> None:
        self.session = session
        self.program = program
        self.case = case
        self.size = case.size
        self.data = xh.make_data_dir(xh.windowed_config(*case.size, *case.place), xh.ALL_MODELS)
        self.process: xh.Program | None = None
        self.window = 0
        self.geometry = xh.Geometry(0, 0, 0, 0)
        self.checked = 0
        # Where the references are drawn: the programs' own data, unless the case says.
        self.reference_data = self.data
        if case.prepare is not None:
            case.prepare(self)

    def start(self) -> None:
        w, h = self.size
        left, top = self.case.place
        # The pointer waits at the window's centre, as a user's would who clicked the launcher,
        # unless the case puts it elsewhere.
        place_pointer(self.session, *(self.case.pointer or (left + w // 2, top + h // 2)))
        self.process = self.program.launch(self.session, self.data, self.case.args)
        if self.case.box is not None:
            box = self.session.find_message_box("Vitrelle", timeout=self.program.start_timeout, program=self.process)
            if box.text is not None and not box.text.startswith(self.case.box):
                raise AssertionError(f"{self.program.name}: the box says {box.text!r}")
            self.session.dismiss_message_box(box, how=self.case.box_by)
        self.window = self.session.find_window(CAPTION, timeout=self.program.start_timeout, program=self.process)
        self.geometry = self.session.geometry(self.window)
        wait_for_first_frame(self.session, self.geometry.x, self.geometry.y, self.program.start_timeout)

    def band(self, viewport: tuple[int, int] | None = None) -> xh.Geometry:
        w, h = viewport or (self.geometry.width, self.geometry.height)
        return xh.Geometry(self.geometry.x, self.geometry.y + BAND_TOP, w, h - BAND_TOP)

    def key(self, *keys: str, delay_ms: int = 30) -> None:
        self.session.key(*keys, window=self.window, delay_ms=delay_ms)

    def down(self, key: str) -> None:
        self.session.key_down(key, window=self.window)

    def up(self, key: str) -> None:
        self.session.key_up(key, window=self.window)

    def expect(self, state: State, label: str) -> None:
        """The frame, once it stands still, equals the reference at this state."""
        self.expect_one_of([state], label)

    def expect_one_of(self, states: list[State], label: str) -> None:
        """The frame comes to stand still at one of these states."""
        self.checked += 1
        band = self.band(states[0].viewport)
        wants = [self.reference_band(st, band) for st in states]
        expect_settled(self.session, band, wants, label, lambda i, what: self.fail(states[i], label, what))

    def expect_turning(self, states: list[State], label: str, shots: int = 4) -> None:
        """Frames taken a while apart each equal one of the states, and not all the same one:
        the view turns by itself through exactly these states."""
        self.checked += 1
        band = self.band()
        wants = [self.reference_band(st, band) for st in states]
        seen = []
        for n in range(shots):
            crop = self.session.screenshot().crop(band)
            found = [i for i, want in enumerate(wants) if differing(crop, want) <= PIXEL_SHARE]
            if not found:
                self.fail(states[0], label, f"shows none of the {len(states)} predicted views")
            seen.append(found[0])
            time.sleep(0.3)
        if len(set(seen)) < 2:
            self.fail(states[seen[0]], label, "stands still, where it should turn by itself")

    def reference_band(self, state: State, band: xh.Geometry) -> bytes:
        return reference(self.reference_data, state, self.size).crop(
            xh.Geometry(0, BAND_TOP, band.width, band.height))

    def fail(self, state: State, label: str, what: str) -> None:
        band = self.band(state.viewport)
        want = self.reference_band(state, band)
        shot = self.session.screenshot()
        stem = f"parity-{slug(self.case.name)}-{self.checked}"
        arts = xh.artifacts_dir()
        self.session.screenshot(save_as=arts / f"{stem}-{self.program.name}.png")
        write_png(reference(self.reference_data, state, self.size), arts / f"{stem}-reference.png")
        raise AssertionError(f"{self.program.name}, {label}: the frame {what} "
                             f"({differing(shot.crop(band), want):.1%} of the band differs from "
                             f"vitrelle-shot {' '.join(state.shot_args(self.size))}); see {arts / stem}-*.png")

    def finish(self) -> None:
        assert self.process is not None
        if self.case.end == "exit0":
            code = self.process.wait(20.0)
        else:
            code = self.session.hold_key_until_exit("Escape", self.process, window=self.window, timeout=20.0)
        if code != 0:
            raise AssertionError(f"{self.program.name}: exit code {code}; output:\n{self.process.output.text()}")


def wait_for_first_frame(session: xh.DisplaySession, x: int, y: int, timeout: float) -> None:
    """Waits until the program's window, its top left corner at (x, y), shows its HUD: the
    second line of key help, cyan."""
    hud = xh.Geometry(x + 90, y + 14, 300, 15)
    session.wait_for_screen(lambda s: s if s.count(hud, lambda p: p == (0, 255, 255)) else None,
                            "the first drawn frame", timeout=timeout)


def expect_settled(session: xh.DisplaySession, band: xh.Geometry, wants: list[bytes], label: str, fail) -> int:
    """The frame's band comes, within 15 s, to one of the wanted crops (within the tolerance)
    and stays there; returns which. Otherwise calls fail(index of the state, what went
    wrong), which raises."""

    def matching(shot: xh.Image) -> int | None:
        crop = shot.crop(band)
        for i, want in enumerate(wants):
            if differing(crop, want) <= PIXEL_SHARE:
                return i
        return None

    try:
        shot = session.wait_for_screen(lambda s: s if matching(s) is not None else None,
                                       f"{label}: the predicted frame", timeout=15.0)
    except AssertionError:
        fail(0, "differs from the reference")
        raise
    # The wait may have caught the frame on its way: it must also stay there.
    time.sleep(0.4)
    found = matching(shot)
    if matching(session.screenshot()) != found:
        fail(found, "matched the reference, then moved on from it")
    return found


def place_pointer(session: xh.XSession, x: int, y: int, timeout: float = 10.0) -> None:
    """Moves the pointer and waits until X has it there (xdotool's own --sync waits for a
    movement, which never comes when the pointer is there already)."""
    session.mouse_move(x, y, sync=False)
    deadline = time.monotonic() + timeout
    while True:
        out = session.xdotool("getmouselocation", "--shell")
        where = dict(line.split("=", 1) for line in out.split() if "=" in line)
        if (int(where.get("X", -1)), int(where.get("Y", -1))) == (x, y):
            return
        if time.monotonic() > deadline:
            raise xh.HarnessError(f"the pointer did not reach ({x}, {y}): {out.strip()}")
        time.sleep(0.05)


def slug(text: str) -> str:
    return "".join(c if c.isalnum() else "_" for c in text)[:48]


def differing(a: bytes, b: bytes) -> float:
    return xh.differing_fraction(a, b, tolerance=CHANNEL_TOLERANCE)


_references: dict[tuple, xh.Image] = {}


def reference(data: Path, state: State, size: tuple[int, int]) -> xh.Image:
    """vitrelle-shot at the state, in the case's data directory (the same files as the programs)."""
    args = state.shot_args(size)
    key = (str(data), *args)
    if key not in _references:
        out = data / "reference.png"
        done = subprocess.run([str(shot_exe()), *args, "--out", str(out)], cwd=data, capture_output=True,
                              timeout=60)
        if done.returncode != 0:
            raise xh.HarnessError(f"vitrelle-shot {' '.join(args)} failed: {done.stderr.decode(errors='replace')}")
        ppm = subprocess.run(["convert", str(out), "ppm:-"], capture_output=True, timeout=30, check=True).stdout
        _references[key] = xh.parse_ppm(ppm)
    return _references[key]


def write_png(image: xh.Image, path: Path) -> None:
    header = f"P6\n{image.width} {image.height}\n255\n".encode()
    subprocess.run(["convert", "ppm:-", str(path)], input=header + image.data, timeout=30, check=False)


def shot_exe() -> Path:
    return xh.build_dir() / "tools" / "vitrelle-shot" / "vitrelle-shot"


def model_tool() -> Path:
    return xh.build_dir() / "tools" / "vitrelle-model" / "vitrelle-model"


# --- predictions ---------------------------------------------------------------------------------


def f32(x: float) -> float:
    """x rounded to single precision, as the programs keep the camera."""
    import struct
    return struct.unpack("f", struct.pack("f", x))[0]


def turn(camera, yaw_steps=(), pitch_steps=()):
    """The camera after integer turns, summed in single precision, the heading wrapped once
    per mouse move as the window procedure does."""
    x, z, yaw, pitch = camera
    for step, wrap in yaw_steps:
        yaw = f32(yaw + step)
        if wrap:
            if yaw > 360:
                yaw = f32(yaw - 360)
            elif yaw < 0:
                yaw = f32(yaw + 360)
    for step in pitch_steps:
        pitch = max(-60.0, min(60.0, f32(pitch + step)))
    return (x, z, yaw, pitch)


def tdiv(a: int, b: int) -> int:
    """Integer division truncating toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


# --- the cases -----------------------------------------------------------------------------------

START = State()


def start_view(run: Run) -> None:
    run.expect(START, "start view")


def each_digit(run: Run) -> None:
    for key, state in (("2", 2), ("3", 3), ("4", 4), ("5", 5), ("6", 6), ("7", 7), ("8", 8), ("9", 9), ("0", 0),
                       ("1", 1)):
        run.key(key)
        run.expect(State(model=state), f"key {key}")


def hologram_twice(run: Run) -> None:
    run.key("h")
    run.expect(State(hologram=True), "H")
    run.key("h")
    run.expect(START, "H again")


def alt_chords(run: Run) -> None:
    # Typed fast, as a user's chord is: Alt+5 and Alt+H are system keys and switch nothing.
    # The H after them shows that they were all handled, in order.
    run.key("alt+5", "alt+h", "h", delay_ms=5)
    run.expect(State(hologram=True), "Alt+5, Alt+H, then H")


def digit_held_over_alt(run: Run) -> None:
    # 5 goes down; Alt goes down and up while 5 is held; then 5 comes up: model 5.
    run.down("5")
    run.down("alt")
    run.up("alt")
    run.up("5")
    run.expect(State(model=5), "5 held while Alt went down and up")
    # 3 goes down, Alt goes down, 3 comes up under Alt (a system key: key 3 stays held in the
    # key table), then Alt comes up: after another key, its release is a plain key-up, whose
    # release steps find 3 held and load model 3.
    run.down("3")
    run.down("alt")
    run.up("3")
    run.up("alt")
    run.expect(State(model=3), "3 released under Alt, then Alt released")


def keys_without_characters(run: Run) -> None:
    # Each of these keys' release runs the key-release steps, which find the held digit.
    # XF86Tools is what the evdev keymap puts on the F13 key.
    for digit, key in (("2", "Num_Lock"), ("3", "Super_L"), ("4", "Menu"), ("5", "Print"), ("6", "XF86Tools")):
        run.down(digit)
        run.key(key)
        run.expect(State(model=int(digit)), f"{key} released while {digit} is held")
        run.up(digit)
    run.key("Num_Lock")  # back to how the display had it


def keypad_digits(run: Run) -> None:
    # The keypad's digits carry other virtual-key codes than the digit row, with NumLock on
    # (VK_NUMPAD3, ...) and off (PgDn, Clear, Insert): they switch no model.
    run.key("KP_3", "KP_5", "KP_0", "Num_Lock", "KP_3", "KP_5", "KP_0", "Num_Lock", "h")
    run.expect(State(hologram=True), "keypad 3, 5, 0 with NumLock off and on, then H")


def dvorak_letters(run: Run) -> None:
    # With a Dvorak layout the key labelled H is where QWERTY has J: the virtual-key code
    # follows the layout, so it is H that toggles the hologram.
    run.key("h")
    run.expect(State(hologram=True), "H on a Dvorak layout")


def resized(run: Run) -> None:
    run.session.xdotool("windowsize", "--sync", str(run.window), "800", "560", check=False, timeout=10)
    run.geometry = run.session.geometry(run.window)
    if (run.geometry.width, run.geometry.height) != (800, 560):
        raise AssertionError(f"the window did not take the new size: {run.geometry}")
    run.expect(State(viewport=(800, 560)), "window resized to 800x560")


def window_off_origin(run: Run) -> None:
    # The pointer starts at the window's centre, screen (420, 290). The first frame measures
    # nothing (where the pointer was before the program put it is no move of the user's) and
    # puts it at the screen point (320, 240), which is client (220, 190). Every frame puts the
    # cursor there again, and each time the window gets a mouse move at (220, 190), which
    # turns (320 - 220) div 10 = +10: the view turns by itself, ten degrees a frame, through
    # exactly these headings.
    camera = START_CAMERA
    states = []
    for _ in range(36):
        camera = turn(camera, [(tdiv(320 - 220, 10), True)])
        states.append(State(camera=camera))
    run.expect_turning(states, "window at (100, 50)")


def pointer_leaves(run: Run) -> None:
    # Before any click the window has no capture: the pointer jumping out to (900, 240) sends
    # the window nothing. The next frame turns by (320 - 900) div 20 = -29 and puts the pointer
    # back at (320, 240), inside: a mouse move there turns 0 and wraps the heading.
    if not isinstance(run.program, Windows):
        run.session.mouse_move(900, 240, sync=False)
        run.expect(State(camera=turn(START_CAMERA, [(tdiv(320 - 900, 20), True)])), "pointer out to the right")
        return
    # Wine answers a cursor query from its own record of the last put-back, and asks X only
    # when that record is more than 100 ms old; the put-back to where Wine believes the
    # cursor already is does not move the X pointer. So under Wine the pointer stays out
    # there, and every frame that comes more than 100 ms after the one before turns by -29
    # once more: on a busy machine, every frame. Windows turns once. So the exe is let run
    # with the pointer out only for a moment at a time, and is stopped while the pointer goes
    # out and while it comes back to the fixed point (where every later query turns by 0),
    # until the view has turned; then it must stay at -29 a whole number of times.
    turns = [State(camera=turn(START_CAMERA, [(tdiv(320 - 900, 20), True)] * k)) for k in range(1, 13)]
    band = run.band()
    start = run.reference_band(State(), band)
    assert run.process is not None
    pid = run.process.pid
    deadline = time.monotonic() + 30.0
    while True:
        os.kill(pid, signal.SIGSTOP)
        place_pointer(run.session, 900, 240)
        time.sleep(0.15)  # the exe's record of the cursor is older than 100 ms when it goes on
        os.kill(pid, signal.SIGCONT)
        time.sleep(0.25)
        os.kill(pid, signal.SIGSTOP)
        place_pointer(run.session, 320, 240)
        time.sleep(0.15)
        os.kill(pid, signal.SIGCONT)
        waited = time.monotonic() + 2.0
        while time.monotonic() < waited:
            if differing(run.session.screenshot().crop(band), start) > PIXEL_SHARE:
                break
            time.sleep(0.1)
        else:
            if time.monotonic() > deadline:
                run.fail(turns[0], "pointer out to the right (Wine)", "never turned")
            continue
        break
    run.expect_one_of(turns, "pointer out to the right, then back at the fixed point (Wine)")


def model_file_reference(run: Run, source: Path, name: str) -> None:
    """The file to open, as name in the programs' data directory, and a copy of that
    directory for the references whose key-1 file is the file's own model (imported with
    vitrelle-model, or the text model itself): the opened model is drawn as the start model
    is, so the start view there is what the programs must show."""
    shutil.copyfile(source, run.data / name)
    ref = run.data / "reference-data"
    for part in ("bmp", "model"):
        shutil.copytree(run.data / part, ref / part)
    target = ref / "model" / "teaport.txt"
    if name.endswith(".txt"):
        shutil.copyfile(source, target)
    else:
        done = subprocess.run([str(model_tool()), "import", str(source), str(target), "--force"],
                              capture_output=True, text=True, timeout=120)
        if done.returncode != 0:
            raise xh.HarnessError(f"vitrelle-model import {source}: {done.stderr}")
    run.reference_data = ref


def corpus_file(name: str) -> Path:
    """A file of the import corpus (our own generator), made once per run."""
    global _corpus
    if _corpus is None:
        _corpus = Path(tempfile.mkdtemp(prefix="vitrelle-parity-corpus-"))
        subprocess.run([sys.executable, str(xh.source_dir() / "tests" / "tools" / "make_import_corpus.py"),
                        str(_corpus)], check=True, timeout=120)
    return _corpus / name


_corpus: Path | None = None


def opened_glb(run: Run) -> None:
    model_file_reference(run, corpus_file("pyramid_twice.glb"), "my model.glb")


def opened_text(run: Run) -> None:
    # A model text file of our own: the sphere's file under another name.
    model_file_reference(run, run.data / "model" / "sphere.txt", "ball.txt")


# Folders named in other scripts than the ANSI code page's (Cyrillic, CJK): Windows takes
# them through the wide calls, the program's strings being UTF-8.
CYRILLIC_TEXT = "Модели/шар.txt"
CJK_GLB = "模型/金字塔.glb"


def opened_in_folder(name: str, source) -> object:
    def prepare(run: Run) -> None:
        (run.data / name).parent.mkdir(parents=True, exist_ok=True)
        model_file_reference(run, source(run), name)
    return prepare


def broken_model(run: Run) -> None:
    (run.data / "broken.glb").write_bytes(b"glTF\x02\x00\x00\x00 not really")


def opened_then_digit(run: Run) -> None:
    run.expect(START, "the opened model in the plate")
    # Every digit key loads its own model afterwards, key 1 too.
    run.key("1")
    real_start = State()
    saved, run.reference_data = run.reference_data, run.data
    run.expect(real_start, "key 1: the teapot again")
    run.reference_data = saved


def alt_f4(run: Run) -> None:
    # No window manager runs here: Alt+F4 is the default processing's own close request.
    run.key("alt+F4")


CASES = [
    Case("start view at 800x600", start_view, size=(800, 600)),
    Case("each digit, then 1 again", each_digit),
    Case("H, and H again", hologram_twice),
    Case("Alt+5 and Alt+H typed fast switch nothing", alt_chords),
    Case("a digit held while Alt goes down and up", digit_held_over_alt),
    Case("keys without characters run the release steps", keys_without_characters),
    Case("keypad digits switch no model", keypad_digits),
    Case("letters follow the keyboard layout", dvorak_letters, layout="us -variant dvorak"),
    Case("the viewport follows a resize", resized),
    Case("a window at (100, 50) turns by the rules", window_off_origin, place=(100, 50)),
    Case("the pointer leaving the window", pointer_leaves),
    Case("Alt+F4 ends with 0", alt_f4, end="exit0"),
    Case("a model text file named on the command line", opened_then_digit, args=("ball.txt",),
         prepare=opened_text),
    Case("a GLB file named on the command line", start_view, args=("my model.glb",), prepare=opened_glb),
    Case("a model text file in a Cyrillic folder named on the command line", start_view, args=(CYRILLIC_TEXT,),
         prepare=opened_in_folder(CYRILLIC_TEXT, lambda run: run.data / "model" / "sphere.txt")),
    Case("a GLB file in a CJK folder named on the command line", start_view, args=(CJK_GLB,),
         prepare=opened_in_folder(CJK_GLB, lambda run: corpus_file("pyramid_twice.glb"))),
    Case("a file that cannot be shown: the usual start (the window opens first) and the message", start_view, args=("broken.glb",),
         prepare=broken_model, box="Unable to show the model broken.glb:"),
]


def set_layout(session: xh.XSession, layout: str) -> None:
    session._run(["setxkbmap", *layout.split()], timeout=10)


def run_case(session: xh.XSession, program: Program, case: Case) -> None:
    if case.layout:
        set_layout(session, case.layout)
    run = Run(session, program, case)
    try:
        run.start()
        case.steps(run)
        run.finish()
    finally:
        if case.layout:
            set_layout(session, "us")


def run_programs(label: str, cases: list[Case], only_variable: str, window_manager: bool = False) -> int:
    """Runs the cases on both programs (or the one the variable names) on one Xvfb (with
    openbox on it when window_manager), each case on each program in turn; the exit status."""
    programs: list[Program] = []
    only = os.environ.get(only_variable)
    for p, exe in ((Linux(), xh.linux_exe()), (Windows(), xh.windows_exe())):
        if only and p.name != only:
            continue
        if not exe.is_file():
            print(f"FAIL: {exe} does not exist", flush=True)
            return 1
        programs.append(p)
    if any(isinstance(p, Windows) for p in programs) and xh.require_commands("wine", "wineserver"):
        print("FAIL: wine is missing", flush=True)
        return 1
    if not shot_exe().is_file():
        print(f"FAIL: {shot_exe()} does not exist", flush=True)
        return 1
    runs = [(f"{case.name} [{p.name}]", (lambda s, p=p, c=case: run_case(s, p, c)))
            for case in cases for p in programs if p.name in case.programs]
    started = time.monotonic()
    with xh.XSession(label, screen=f"{SCREEN[0]}x{SCREEN[1]}x24", window_manager=window_manager) as session:
        status = xh.run_cases(session, runs, overall_timeout=540.0)
    print(f"{label}: {time.monotonic() - started:.1f} s", flush=True)
    return status


def main() -> int:
    missing = xh.require_commands("Xvfb", "xdotool", "xwininfo", "import", "convert", "setxkbmap")
    if missing:
        print(f"FAIL: missing commands: {', '.join(missing)}", flush=True)
        return 1
    return run_programs("parity", CASES, "VITRELLE_PARITY_ONLY")

if __name__ == "__main__":
    sys.exit(main())
