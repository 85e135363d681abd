"""End to end: a file dragged onto the window from another program, over XDND, as a file
manager does it, for both programs on Xvfb: the Linux program (SDL's X11 backend takes the
drop as SDL_DROPFILE) and the Windows exe under Wine (Wine's X11 driver turns the drop into
WM_DROPFILES for a window that accepts files).

The drag source is xdnd_source.py, a GTK 3 window of our own beside the program's window
offering the file as text/uri-list, an ordinary window as a file manager's is, on a display
with a window manager (openbox, click to focus); xdotool presses the button on it, moves the
pointer onto the program's window in steps and lets go, all while the program runs. The
source is given the focus first (as a user turns to the file manager), so the program
leaves the pointer alone from then on: the drag reaches the program's window and the view
does not turn. The frame then shows the
dropped model, compared (below the HUD) with `vitrelle-shot` drawing that model in the
plate, as the parity test does for a model named on the command line.

VITRELLE_DND_ONLY=linux or =windows runs one program (while debugging).
"""

from __future__ import annotations

import os
import re
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import test_parity as parity  # noqa: E402
import xharness as xh  # noqa: E402

SOURCE_SCRIPT = Path(__file__).resolve().parent / "xdnd_source.py"
# The source stands right of the 640 x 480 window, on the same screen.
SOURCE_AT = (760, 200)
SOURCE_SIZE = (160, 100)
SOURCE_TITLE = "xdnd source"
STEPS = 12
# The source ends itself this long after it starts, whatever happens.
SOURCE_TIMEOUT = 60.0
LINE_TIMEOUT = 15.0


def gtk_python() -> str | None:
    """A Python that has GTK 3 through PyGObject: this one, or Debian's own (python3-gi is
    installed for it, which another python3 first on PATH does not see)."""
    for candidate in dict.fromkeys((sys.executable, "/usr/bin/python3")):
        try:
            done = subprocess.run([candidate, "-c", "import gi; gi.require_version('Gtk', '3.0'); "
                                   "from gi.repository import Gtk"], capture_output=True, timeout=30)
        except (OSError, subprocess.TimeoutExpired):
            continue
        if done.returncode == 0:
            return candidate
    return None


def wait_line(program: xh.Program, prefix: str, timeout: float = LINE_TIMEOUT) -> str:
    """The first output line of the program that starts with prefix; waits for it, bounded,
    and fails at once when the program has ended without it."""
    deadline = time.monotonic() + timeout
    while True:
        ended = not program.running()
        for line in program.output.text().splitlines():
            if line.startswith(prefix):
                return line
        if ended:
            time.sleep(0.2)  # the collector reads the last lines
            if not any(line.startswith(prefix) for line in program.output.text().splitlines()):
                raise AssertionError(f"{program.name} ended (code {program.popen.returncode}) without "
                                     f"'{prefix}'; output:\n{program.output.text()}")
        if time.monotonic() > deadline:
            raise AssertionError(f"no '{prefix}' from {program.name} within {timeout:.0f} s; "
                                 f"output:\n{program.output.text()}")
        time.sleep(0.05)


def xdnd_version(session: xh.XSession, window: int) -> int | None:
    """The XDND version the window says it speaks (its XdndAware property), None without one."""
    # Read as a number: the property's type is ATOM, and xprop would name version 5 "BITMAP".
    out = session._run(["xprop", "-id", str(window), "-notype", "-f", "XdndAware", "32c", "XdndAware"],
                       check=False).stdout.decode(errors="replace")
    found = re.search(r"XdndAware = (\d+)", out)
    return int(found.group(1)) if found else None


def drag_onto_window(run: parity.Run, file: Path) -> None:
    """Drags the file from the GTK source onto the program's window and lets go there."""
    session = run.session
    version = xdnd_version(session, run.window)
    xh.log(f"{run.program.name}: the window takes drops over XDND version {version}")
    if version is None:
        raise AssertionError("the program's window does not say it takes drops (no XdndAware)")
    source = session.start(
        [PYTHON, str(SOURCE_SCRIPT), "--managed", "--at", "{},{}".format(*SOURCE_AT), "--size",
         "{},{}".format(*SOURCE_SIZE), "--timeout", str(SOURCE_TIMEOUT), str(file)],
        run.data, env={"GDK_BACKEND": "x11", "NO_AT_BRIDGE": "1"}, name="xdnd_source")
    _, x, y, w, h = wait_line(source, "ready").split()
    start = (int(x) + int(w) // 2, int(y) + int(h) // 2)
    # The user turns to the file manager (a new window need not get the focus: the window
    # manager may keep it where the user was busy): from then on the program leaves the
    # pointer alone.
    session.activate(session.find_window(SOURCE_TITLE, timeout=LINE_TIMEOUT, program=source))
    # The drop lands off the program's fixed point (half the window's size), where a pointer
    # the program still took would be pulled away from.
    target = (run.size[0] // 4, run.size[1] // 4)
    try:
        session.mouse_move(*start)
        session.xdotool("mousedown", "1")
        for i in range(1, STEPS + 1):
            # Each step waits until X has the pointer there: a program that put it back at
            # its fixed point would make the wait fail.
            session.mouse_move(start[0] + (target[0] - start[0]) * i // STEPS,
                               start[1] + (target[1] - start[1]) * i // STEPS)
        wait_line(source, "begin")
    except BaseException:
        session.xdotool("mouseup", "1", check=False)
        raise
    try:
        # The button goes up once the window has said it takes the file: a drop let go
        # before any answer is a drop on nothing.
        wait_line(source, "action copy")
    except AssertionError as e:
        raise AssertionError(f"the window never said it takes the file: {e}") from None
    finally:
        session.xdotool("mouseup", "1", check=False)
    code = source.wait(LINE_TIMEOUT)
    xh.log("the source said: " + ", ".join(source.output.text().splitlines()))
    if code != 0 or "data" not in source.output.text().splitlines():
        raise AssertionError(f"the drag ended with {code}; the source said:\n{source.output.text()}")


def dropped(where: str, model_source):
    """A case's two halves: prepare puts the file at `where` under the data directory (a folder
    of its own, as a user's downloads) with its references; steps checks the start view, drags
    the file onto the window and waits for the frame with its model in the plate."""

    def prepare(run: parity.Run) -> None:
        (run.data / where).parent.mkdir(parents=True, exist_ok=True)
        parity.model_file_reference(run, model_source(run), where)

    def steps(run: parity.Run) -> None:
        with_model, run.reference_data = run.reference_data, run.data
        run.expect(parity.START, "the start view before the drag")
        run.reference_data = with_model
        drag_onto_window(run, run.data / where)
        # The import may run beside the program: the frame is polled until it shows the model.
        run.expect(parity.START, "the dropped model in the plate")

    return prepare, steps


def case(name: str, where: str, model_source) -> parity.Case:
    prepare, steps = dropped(where, model_source)
    return parity.Case(name, steps, prepare=prepare)


CASES = [
    case("a model text file dragged from a file manager", "Downloads/my ball.txt",
         lambda run: run.data / "model" / "sphere.txt"),
    case("a GLB file dragged from a file manager", "Downloads/pyramid twice.glb",
         lambda run: parity.corpus_file("pyramid_twice.glb")),
    # Folders named outside the ANSI code page: Windows takes them through the wide calls.
    case("a model text file dragged from a Cyrillic folder", "Загрузки/мой шар.txt",
         lambda run: run.data / "model" / "sphere.txt"),
    case("a GLB file dragged from a CJK folder", "下载/金字塔 twice.glb",
         lambda run: parity.corpus_file("pyramid_twice.glb")),
]

PYTHON = ""


def main() -> int:
    global PYTHON
    missing = xh.require_commands("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import", "convert")
    if missing:
        print(f"FAIL: missing commands: {', '.join(missing)}", flush=True)
        return 1
    PYTHON = gtk_python() or ""
    if not PYTHON:
        print("FAIL: no Python with GTK 3 (python3-gi, gir1.2-gtk-3.0: scripts/install-deps.sh test)", flush=True)
        return 1
    return parity.run_programs("drag_and_drop", CASES, "VITRELLE_DND_ONLY", window_manager=True)


if __name__ == "__main__":
    sys.exit(main())
