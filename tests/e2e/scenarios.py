"""The end-to-end scenarios, one list for both programs: the Linux build and the Windows exe
under Wine. A Target says how to start its program and what its platform does where the two
differ; everything else (the data, the keys, what the screen must show) is shared here.
"""

from __future__ import annotations

import os
import re
import statistics
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written next to the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import xharness as xh  # noqa: E402

CAPTION = "Project: Vitrelle"
SCREEN = (1024, 768)  # the virtual display's one mode


class Target:
    """One program under test. Subclasses start it and close its window their own way."""

    name = "?"
    exe_name = "?"  # the program file's name as the "Application Error" box gives it
    start_timeout = 30.0  # until the window shows
    exit_timeout = 20.0
    box_timeout = 30.0
    # The box text can be read (Wine traces it); an unreadable text is only checked to exist.
    reads_box_text = False
    # A full-screen mode the display lacks at any rate: True when the "Error" box comes before
    # the window.
    failed_switch_reports = False
    # The HUD's blanks move the text on, so words stand apart.
    hud_blanks_advance = True

    def launch(self, session: xh.XSession, data: Path) -> xh.Program:
        raise NotImplementedError

    def close_request(self, session: xh.XSession, window: int) -> None:
        raise NotImplementedError


# --- what the screen shows -------------------------------------------------------------------


def white(p) -> bool:
    return p == (255, 255, 255)


def cyan(p) -> bool:
    return p == (0, 255, 255)


def green(p) -> bool:  # (0.3, 1, 0) of the first help line
    return p[1] == 255 and p[2] == 0 and 70 <= p[0] <= 82


def hud_text(p) -> bool:
    return cyan(p) or green(p)


def reddish(p) -> bool:
    return p[0] >= p[1] + 15 and p[0] >= p[2] + 15


def brown(p) -> bool:  # the wooden dado along the walls
    return p[0] >= p[2] + 25 and p[0] >= p[1] + 12 and p[0] >= 50


def area(g: xh.Geometry, x: int, y: int, width: int, height: int) -> xh.Geometry:
    """A rectangle given in window coordinates (origin top left), as screen coordinates."""
    return xh.Geometry(g.x + x, g.y + y, width, height)


def hud_line(g: xh.Geometry, x: int, baseline_from_top: int, width: int) -> xh.Geometry:
    """Where a HUD line drawn at HUD y = H - baseline_from_top stands on screen: its glyphs
    rise about ten pixels above the baseline and hang a few below it."""
    return area(g, x, baseline_from_top - 11, width, 15)


def fps_line(g):
    return hud_line(g, 0, 10, 88)


def key_help_1(g):
    return hud_line(g, 90, 10, 300)


def key_help_2(g):
    return hud_line(g, 90, 25, 300)


def mode_line(g):
    return hud_line(g, 400, 10, 224)


def help_block(g):
    # Six lines with baselines from H - 40 to H - 115.
    return area(g, 0, 30, min(g.width, 640), 90)


def scene(g):
    """Everything below the HUD lines (the frame-rate figure changes by itself)."""
    return area(g, 0, 130, g.width, g.height - 130)


def model_area(g):
    """Around the model on its stand, 2 units behind the plate at the room's centre."""
    return area(g, g.width // 2 - 220, g.height // 2 - 60, 440, 280)


def plate_area(g):
    """The lower part of the plate, below the model, seen from the starting place."""
    return area(g, 250, 540, 280, 120)


def floor_area(g):
    return area(g, 0, g.height - 78, g.width, 78)


def roughness(shot: xh.Image, r: xh.Geometry) -> float:
    """Mean difference between horizontal neighbours: a texture is rough, a lit bare
    surface is a smooth gradient."""
    total, n = 0, 0
    for y in range(r.y, r.y + r.height, 3):
        for x in range(r.x, r.x + r.width - 1, 3):
            a, b = shot.pixel(x, y), shot.pixel(x + 1, y)
            total += abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2])
            n += 1
    return total / n


def floor_line(shot: xh.Image, g: xh.Geometry) -> float:
    """The screen row where the far wall meets the floor (the dado's lower edge), in the
    right part of the window where nothing stands in front of it; it sinks as the eye comes
    nearer to the wall. A column without dado below the horizon counts as the window's bottom."""
    rows = []
    for x in range(g.x + g.width * 7 // 10, g.x + g.width - 8, 16):
        last = g.y + g.height
        for y in range(g.y + g.height // 2, g.y + g.height):
            if brown(shot.pixel(x, y)):
                last = y
        rows.append(last)
    return statistics.median(rows)


def red_centre(shot: xh.Image, g: xh.Geometry) -> float | None:
    """The mean column of the reddish pixels in a band across the plate's lower half."""
    xs = [x for x, _, p in shot.pixels(area(g, 0, 560, g.width, 100), step=2) if reddish(p)]
    return statistics.mean(xs) if len(xs) >= 50 else None


def same(a: bytes, b: bytes, limit: float = 0.005) -> bool:
    return xh.differing_fraction(a, b) <= limit


# --- steps -------------------------------------------------------------------------------------


def configured_size(config) -> tuple[int, int]:
    if config is xh.SHIPPED:
        config = (xh.build_dir() / "run" / "config.ini").read_text(errors="replace")
    size = list(SCREEN)
    for i, key in enumerate(("width", "height")):
        m = re.search(rf"^\s*{key}\s*=\s*(\d+)\s*$", config or "", re.MULTILINE | re.IGNORECASE)
        if m:
            size[i] = int(m.group(1))
    return size[0], size[1]


def launch(session: xh.XSession, target: Target, config, models=xh.ALL_MODELS, prepare=None) -> xh.Program:
    data = xh.make_data_dir(config, models)
    if prepare is not None:
        prepare(data)
    # The pointer waits where the program puts it back after each frame (half the configured
    # size, in screen coordinates), so the first frame does not turn the view by wherever
    # the previous case left it.
    w, h = configured_size(config)
    session.mouse_move(w // 2, h // 2, sync=False)
    return target.launch(session, data)


def start(session: xh.XSession, target: Target, config=xh.SHIPPED, models=xh.ALL_MODELS, prepare=None):
    program = launch(session, target, config, models, prepare)
    window = session.find_window(CAPTION, timeout=target.start_timeout, program=program)
    # The window maps before its first frame: under load the first frames can take a
    # while, so every scenario starts from a window that shows the HUD.
    g = session.geometry(window)
    session.wait_for_screen(lambda s: s if s.count(key_help_2(g), cyan) else None, "the first drawn frame")
    return program, window


def expect_geometry(session: xh.XSession, window: int, want: tuple[int, int, int, int]) -> xh.Geometry:
    g = session.geometry(window)
    if (g.x, g.y, g.width, g.height) != want:
        raise AssertionError(f"window at {g}, expected {want[2]}x{want[3]} at ({want[0]}, {want[1]})")
    return g


def expect_exit(program: xh.Program, code: int, timeout: float) -> None:
    got = program.wait(timeout)
    if got != code:
        raise AssertionError(f"exit code {got}, expected {code}; output:\n{program.output.text()}")


def expect_no_box(session: xh.XSession, title: str = "Error", during: float = 1.0) -> None:
    if not session.no_window_titled(title, during):
        box = session.find_message_box(title, timeout=1)
        raise AssertionError(f"unexpected '{title}' box: {box.text!r}")


def expect_escape_ends(session: xh.XSession, target: Target, program: xh.Program, window: int) -> None:
    # Escape is looked at once per frame, so it is held as a user would, not tapped.
    got = session.hold_key_until_exit("Escape", program, window=window, timeout=target.exit_timeout)
    if got != 0:
        raise AssertionError(f"exit code {got} after Escape; output:\n{program.output.text()}")


def expect_application_error(session: xh.XSession, target: Target, program: xh.Program, message: str,
                             how: str = "return") -> None:
    box = session.find_message_box("Application Error", timeout=target.box_timeout, program=program)
    if target.reads_box_text:
        # "Exception <kind> in module <file> at <eight hex digits>.", a line break, the
        # message with its full stop, a final line break.
        text = box.text or ""
        pattern = rf"Exception \w+ in module {re.escape(target.exe_name)} at [0-9A-F]{{8}}\.\r?\n" \
                  rf"{re.escape(message)}\.\r?\n"
        if not re.fullmatch(pattern, text):
            raise AssertionError(f"box text {text!r}, expected the form {pattern!r}")
        xh.log(f"box text: {text!r}")
    if not program.running():
        raise AssertionError("the program ended before the box was closed")
    session.dismiss_message_box(box, how=how)
    expect_exit(program, 1, target.exit_timeout)


def wait_for_drawing(session: xh.XSession, g: xh.Geometry) -> xh.Image:
    return session.wait_for_screen(lambda s: s if len(s.region_colours(g)) >= 2 else None,
                                   "drawing in the window (it shows a single colour)")


def word_gaps(shot: xh.Image, where: xh.Geometry, colour) -> int:
    """How many runs of four or more empty columns lie inside a line of text: one per blank
    between words (a blank is about six columns wide; letters stand at most two apart)."""
    cols = sorted({x for x, _, p in shot.pixels(where) if colour(p)})
    return sum(1 for a, b in zip(cols, cols[1:]) if b - a - 1 >= 4)


def expect_hud(shot: xh.Image, g: xh.Geometry, target: Target, help_shown: bool = False) -> None:
    """The four lines that are always there, in their colours and places, with the blanks of
    their texts ("[n] FPS", '"H" - показ голограммы/сцены', '"ESC" - выход, "F1" - помощь',
    "(рисуется Сцена)" or "(рисуется Голограмма)")."""
    checks = [
        ("frame-rate line (white, x 0, H - 10)", fps_line(g), white, 60, 1),
        ("key help 1 (cyan, x 90, H - 10)", key_help_1(g), cyan, 200, 3),
        ("key help 2 (cyan, x 90, H - 25)", key_help_2(g), cyan, 200, 5),
        ("mode line (cyan, x 400, H - 10)", mode_line(g), cyan, 150, 1),
    ]
    for what, where, colour, least, blanks in checks:
        got = shot.count(where, colour)
        if got < least:
            raise AssertionError(f"{what}: {got} pixels of its colour in {where}, expected at least {least}")
        if target.hud_blanks_advance:
            gaps = word_gaps(shot, where, colour)
            if gaps != blanks:
                raise AssertionError(f"{what}: {gaps} gaps between words, expected {blanks}")
    block = shot.count(help_block(g), hud_text, step=2)
    if not help_shown and block > 10:
        raise AssertionError(f"{block} help-text pixels below the key help while the help is hidden")


# --- the scenarios ---------------------------------------------------------------------------------


def shipped_start(session, target) -> None:
    """The shipped data as is: the window where config.ini puts it, the HUD, a textured floor."""
    program, window = start(session, target)
    g = expect_geometry(session, window, (0, 0, *SCREEN))
    expect_no_box(session)
    expect_no_box(session, "Application Error", during=0.2)
    shot = wait_for_drawing(session, g)
    shot = session.wait_for_screen(lambda s: s if s.count(key_help_2(g), cyan) else None, "HUD")
    expect_hud(shot, g, target)
    rough = roughness(session.settled(scene(g)), floor_area(g))
    xh.log(f"floor roughness {rough:.2f}")
    if rough < 3.5:
        raise AssertionError(f"the floor looks bare (roughness {rough:.1f}); the shipped floor is tiled")
    expect_escape_ends(session, target, program, window)


def windowed_start(session, target) -> None:
    """A smaller window at the origin: drawn, with the HUD at the top of it."""
    program, window = start(session, target, xh.windowed_config(640, 480, 0, 0))
    g = expect_geometry(session, window, (0, 0, 640, 480))
    expect_no_box(session)
    wait_for_drawing(session, g)
    expect_hud(session.wait_for_screen(lambda s: s if s.count(key_help_2(g), cyan) else None, "HUD"), g, target)
    expect_escape_ends(session, target, program, window)


def window_at_its_place(session, target) -> None:
    program, window = start(session, target, xh.windowed_config(320, 240, 100, 50))
    expect_geometry(session, window, (100, 50, 320, 240))
    expect_escape_ends(session, target, program, window)


def hologram_toggle(session, target) -> None:
    """H puts the model into the plate behind red glass and back; the mode line follows."""
    program, window = start(session, target)
    g = session.geometry(window)
    plain = session.settled(scene(g))
    r, gr, b = plain.mean(plate_area(g))
    if r > 1.2 * gr and r > 1.2 * b:
        raise AssertionError(f"the plate is red before H: mean {r:.0f}, {gr:.0f}, {b:.0f}")

    def red_plate(shot):
        r, gr, b = shot.mean(plate_area(g))
        return shot if r > 1.3 * gr and r > 1.3 * b and r > gr + 10 else None

    session.key("h", window=window)
    holo = session.wait_for_screen(red_plate, "red plate after H")
    if same(holo.crop(mode_line(g)), plain.crop(mode_line(g)), limit=0.01):
        raise AssertionError("the mode line did not change with the hologram")
    expect_hud(holo, g, target)

    session.key("h", window=window)
    session.wait_for_screen(lambda s: same(s.crop(plate_area(g)), plain.crop(plate_area(g))),
                            "plain plate after the second H")
    back = session.settled(scene(g))
    for what, where in (("scene", scene(g)), ("mode line", mode_line(g))):
        if not same(back.crop(where), plain.crop(where)):
            raise AssertionError(f"the second H did not bring the plain {what} back")
    expect_escape_ends(session, target, program, window)


def digits_switch_models(session, target) -> None:
    """Each digit shows its own model; the digit of the model already shown changes nothing
    (F1 afterwards proves the key was handled: its help shows in a later frame)."""
    program, window = start(session, target)
    g = session.geometry(window)
    where = model_area(g)

    def unchanged_by(key: str, before: xh.Image) -> None:
        session.key(key, "F1", window=window)
        shot = session.wait_for_screen(lambda s: s if s.count(help_block(g), hud_text, step=2) > 300 else None,
                                       f"help block after {key} and F1")
        if not same(shot.crop(where), before.crop(where)):
            raise AssertionError(f"key {key} changed the model region although its model was shown")
        session.key("F1", window=window)
        session.wait_for_screen(lambda s: s.count(help_block(g), hud_text, step=2) < 10, "help block gone")

    shown = session.settled(scene(g))
    unchanged_by("1", shown)
    seen = [shown.crop(where)]
    for key in "234567890":
        before = shown.crop(where)
        session.key(key, window=window)
        session.wait_for_screen(lambda s: not same(s.crop(where), before), f"a new model after key {key}",
                                timeout=30)
        shown = session.settled(where)
        now = shown.crop(where)
        for i, earlier in enumerate(seen):
            if same(now, earlier):
                raise AssertionError(f"key {key} shows what key {'1234567890'[i]} showed")
        seen.append(now)
        if not program.running():
            raise AssertionError(f"the program ended after key {key}: {program.output.text()}")
    unchanged_by("0", shown)
    # And 1 brings the first model back, drawn as at the start.
    before = shown.crop(where)
    session.key("1", window=window)
    session.wait_for_screen(lambda s: not same(s.crop(where), before), "the first model again after key 1")
    if not same(session.settled(where).crop(where), seen[0]):
        raise AssertionError("key 1 does not show the model of the start again")
    expect_no_box(session, "Application Error", during=0.2)
    expect_escape_ends(session, target, program, window)


def help_toggle(session, target) -> None:
    program, window = start(session, target)
    g = session.geometry(window)
    expect_hud(session.settled(scene(g)), g, target)
    session.key("F1", window=window)
    shot = session.wait_for_screen(lambda s: s if s.count(help_block(g), hud_text) > 1000 else None,
                                   "help block after F1")
    greens = shot.count(area(g, 0, 30, 640, 14), green)
    if greens < 100:
        raise AssertionError(f"the first help line (green, H - 40) has {greens} green pixels")
    expect_hud(shot, g, target, help_shown=True)
    session.key("F1", window=window)
    session.wait_for_screen(lambda s: s.count(help_block(g), hud_text, step=2) < 10, "help block gone after F1")
    expect_escape_ends(session, target, program, window)


def walk_forward(session, target) -> None:
    """W held: the eye comes nearer to the far wall, so the floor line sinks on screen."""
    program, window = start(session, target)
    g = session.geometry(window)
    before = session.settled(scene(g))
    line = floor_line(before, g)
    session.key_down("w", window=window)
    try:
        session.wait_for_screen(lambda s: s.crop(scene(g)) != before.crop(scene(g)), "movement while W is held",
                                interval=0.05)
    finally:
        session.key_up("w")
    after = session.settled(scene(g))
    moved = floor_line(after, g)
    xh.log(f"floor line from row {line} to {moved}")
    if moved < line + 3:
        raise AssertionError(f"the floor line went from row {line} to {moved}: not a step forward")
    expect_escape_ends(session, target, program, window)


def mouse_turns(session, target) -> None:
    """The pointer left of the point the program re-centres it on turns the view left, so
    the plate (shown red with H) moves right on screen; then the view stands still again."""
    program, window = start(session, target)
    g = session.geometry(window)
    session.key("h", window=window)
    shot = session.wait_for_screen(lambda s: s if red_centre(s, g) is not None else None, "red plate after H")
    shot = session.settled(scene(g))
    centre = red_centre(shot, g)
    session.mouse_move(g.width // 2 - 200, g.height // 2, sync=False)

    def moved_right(s):
        c = red_centre(s, g)
        return c is not None and c > centre + 60

    xh.log(f"plate centre at column {centre:.0f}")
    session.wait_for_screen(moved_right, f"plate moving right of column {centre:.0f} after the mouse went left")
    # The cursor is back at the centre: the view stops turning.
    xh.log(f"plate centre then at column {red_centre(session.settled(scene(g)), g)}")
    expect_escape_ends(session, target, program, window)


def close_request(session, target) -> None:
    program, window = start(session, target, xh.windowed_config(640, 480, 0, 0))
    wait_for_drawing(session, session.geometry(window))
    target.close_request(session, window)
    expect_exit(program, 0, target.exit_timeout)


def no_config_full_screen(session, target) -> None:
    # No config.ini: full screen at 1024 x 768, the display's own mode here.
    program, window = start(session, target, None)
    expect_geometry(session, window, (0, 0, *SCREEN))
    expect_no_box(session)
    expect_escape_ends(session, target, program, window)


def word_for_fullscreen(session, target) -> None:
    # "no" is not a number, so the default (full screen) holds.
    program, window = start(session, target, "[MAIN]\nfulscreen=no\n")
    expect_geometry(session, window, (0, 0, *SCREEN))
    expect_no_box(session)
    expect_escape_ends(session, target, program, window)


def mode_the_display_lacks(session, target) -> None:
    # The virtual display has one mode, so 800 x 600 cannot be had.
    program = launch(session, target, "[MAIN]\nfulscreen=1\nwidth=800\nheight=600\n")
    if target.failed_switch_reports:
        box = session.find_message_box("Error", timeout=target.box_timeout, program=program)
        if target.reads_box_text and box.text != "Unable to switch to fullscreen!":
            raise AssertionError(f"box text {box.text!r}")
        session.dismiss_message_box(box, how="return")
    window = session.find_window(CAPTION, timeout=target.start_timeout, program=program)
    expect_geometry(session, window, (0, 0, 800, 600))
    if not target.failed_switch_reports:
        expect_no_box(session)
    expect_escape_ends(session, target, program, window)


def missing_start_model(session, target) -> None:
    program = launch(session, target, xh.windowed_config(), models=("teaport.txt", "plant.txt"))
    expect_application_error(session, target, program, "File not found", how="return")


def missing_model_at_switch(session, target) -> None:
    # The load fails inside the window procedure: the error must still reach the box.
    program, window = start(session, target, xh.windowed_config(), models=xh.START_MODELS)
    expect_no_box(session, "Application Error", during=0.5)
    session.key("3", window=window)  # model\sphere.txt is not there
    expect_application_error(session, target, program, "File not found", how="click")


def invalid_number_at_switch(session, target) -> None:
    def spoil(data: Path) -> None:
        (data / "model" / "sphere.txt").write_text("3 1 0 0 zz\n")

    program, window = start(session, target, xh.windowed_config(), prepare=spoil)
    expect_no_box(session, "Application Error", during=0.5)
    session.key("3", window=window)
    expect_application_error(session, target, program, "Invalid numeric input")


def missing_picture(session, target) -> None:
    """Without bmp\\floor.bmp the program runs as before and draws the floor bare."""
    def drop_floor(data: Path) -> None:
        (data / "bmp" / "floor.bmp").unlink()

    program, window = start(session, target, prepare=drop_floor)
    g = session.geometry(window)
    expect_no_box(session)
    expect_no_box(session, "Application Error", during=0.2)
    rough = roughness(session.settled(scene(g)), floor_area(g))
    xh.log(f"bare floor roughness {rough:.2f}")
    if rough > 1.5:
        raise AssertionError(f"the floor is textured (roughness {rough:.1f}) without its picture")
    expect_escape_ends(session, target, program, window)


def icon_drawing(size: int) -> bytes:
    """The program's icon as packaging/make-icon.py draws it at that size: RGBA rows."""
    import importlib.util
    spec = importlib.util.spec_from_file_location(
        "make_icon", Path(__file__).resolve().parents[2] / "packaging" / "make-icon.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.render(size)


def window_icons(session: xh.XSession, window: int) -> list[tuple[int, int, list[int]]]:
    """The window's _NET_WM_ICON: (width, height, ARGB pixels) for each of its sizes."""
    text = session.xprop("-id", str(window), "-notype", "32c", "_NET_WM_ICON")
    if "=" not in text:
        return []
    values = [int(v) for v in text.split("=", 1)[1].replace("\n", "").split(",") if v.strip()]
    icons, i = [], 0
    while i + 2 <= len(values):
        w, h = values[i], values[i + 1]
        icons.append((w, h, values[i + 2:i + 2 + w * h]))
        i += 2 + w * h
    return icons


def window_icon(session, target) -> None:
    """The window carries the program's icon (on Windows the exe's icon resource): every size
    in _NET_WM_ICON is make-icon.py's drawing at that size, within 2 levels a channel."""
    program, window = start(session, target, xh.windowed_config(640, 480, 0, 0), models=xh.START_MODELS)
    icons = window_icons(session, window)
    if not icons:
        raise AssertionError("the window has no _NET_WM_ICON")
    for w, h, argb in icons:
        want = icon_drawing(w)
        if w != h or len(argb) != w * h:
            raise AssertionError(f"an icon of {w}x{h} with {len(argb)} pixels")
        off = 0
        for k, v in enumerate(argb):
            r, g, b, a = want[4 * k:4 * k + 4]
            got = ((v >> 16) & 255, (v >> 8) & 255, v & 255, (v >> 24) & 255)
            if abs(got[3] - a) > 2 or (a > 0 and max(abs(got[c] - (r, g, b)[c]) for c in range(3)) > 2):
                off += 1
        xh.log(f"icon {w}x{h}: {off} of {w * h} pixels off the drawing")
        if off > 0:
            raise AssertionError(f"the {w}x{h} icon is not the program's: {off} of {w * h} pixels differ")
    expect_escape_ends(session, target, program, window)


SCENARIOS = [
    ("shipped data: window, HUD lines, tiled floor; Escape ends with 0", shipped_start),
    ("windowed 640x480 start draws the HUD, Escape ends with 0", windowed_start),
    ("window at its configured place and size", window_at_its_place),
    ("H: red plate and mode line, H again: back", hologram_toggle),
    ("digits 1-9, 0 switch models (and 1 back); the shown one's digit changes nothing", digits_switch_models),
    ("F1 shows the help block, F1 hides it", help_toggle),
    ("W held walks forward", walk_forward),
    ("mouse left of the centre turns left", mouse_turns),
    ("close request ends with 0", close_request),
    ("no config.ini: full screen 1024x768", no_config_full_screen),
    ("fulscreen=no: full screen", word_for_fullscreen),
    ("full screen at a mode the display lacks: 800x600 window", mode_the_display_lacks),
    ("missing model\\box.txt: Application Error, exit 1", missing_start_model),
    ("missing model at key 3: Application Error, exit 1", missing_model_at_switch),
    ("invalid number in model\\sphere.txt at key 3: Application Error, exit 1", invalid_number_at_switch),
    ("missing bmp\\floor.bmp: runs, bare floor", missing_picture),
    ("the window has the program's icon", window_icon),
]


def cases(target: Target, extra=()):
    return [(name, (lambda session, fn=fn: fn(session, target))) for name, fn in [*SCENARIOS, *extra]]


def run(target: Target, overall_timeout: float = 540.0, extra=()) -> int:
    """Runs the shared scenarios and then the target's own (name, function) pairs."""
    started = time.monotonic()
    with xh.XSession(f"{target.name}", screen=f"{SCREEN[0]}x{SCREEN[1]}x24") as session:
        status = xh.run_cases(session, cases(target, extra), overall_timeout=overall_timeout)
    print(f"{target.name}: {time.monotonic() - started:.1f} s", flush=True)
    return status
