"""End to end: a model file whose import takes a while, opened by both programs (the Linux
build on Xvfb, the Windows exe under Wine on the same Xvfb). The program never waits for the
model tool: the window and the start view come at once, keys are answered and H draws the
hologram while the tool runs, a HUD line tells the import's progress, and the file's model
replaces the start model when it is ready. Escape held or a close request during an import
ends the program within two seconds, with no tool, no reader and no temporary file left,
also when the tool is in the middle of writing its file; a digit key during that write
ends the import the same way and its model stays. On Windows a program killed outright
takes its tool and the tool's reader with it; on both, the temporary file a killed program
leaves goes at the program's next start.

The tool's reader is held until the test lets it go (VITRELLE_MODEL_TEST_HOLD names a file
the test makes when its checks during the import are done) or slowed by
VITRELLE_MODEL_TEST_DELAY_MS, and its write held halfway by VITRELLE_MODEL_TEST_WRITE_DELAY_MS
(test settings of the tool), so the import is slow whatever the machine and its load. Frames are compared with vitrelle-shot through
the parity test's machinery (the band below the HUD lines, where the import line stands).
VITRELLE_PARITY_ONLY=linux or =windows runs one program.
"""

from __future__ import annotations

import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import test_drag_and_drop as dnd  # noqa: E402
import test_parity as parity  # noqa: E402
import xharness as xh  # noqa: E402

DELAY = "VITRELLE_MODEL_TEST_DELAY_MS"
HOLD = "VITRELLE_MODEL_TEST_HOLD"
WRITE_DELAY = "VITRELLE_MODEL_TEST_WRITE_DELAY_MS"
# The program must be gone this soon after Escape or a close request. Under Wine a process
# takes about two seconds to end by itself (measured 2.1 s from the key, whether the tool was
# waited for 2 s or 0.25 s after its end was asked): the exe is held to what Wine allows.
PROMPT = {"linux": 2.0, "windows": 3.0}
MODEL = "slow model.glb"


def import_line(g: xh.Geometry) -> xh.Geometry:
    """Where the import's HUD line stands (x 400, baseline H - 25), on screen."""
    return xh.Geometry(g.x + 400, g.y + 14, max(0, g.width - 400), 15)


def yellow(p) -> bool:
    return p[0] >= 200 and p[1] >= 200 and p[2] <= 60


def line_pixels(shot: xh.Image, g: xh.Geometry) -> int:
    return shot.count(import_line(g), yellow)


class Slow:
    """A program started with the slow model file, its reader held back by delay_ms, or, with
    held, until release(); the program's temporary files go to a folder of the test's own
    on Linux."""

    def __init__(self, program: parity.Program, delay_ms: int, write_delay_ms: int = 0, held: bool = False) -> None:
        self.program = program
        self.delay_ms = delay_ms
        self.write_delay_ms = write_delay_ms
        self.temp = Path(tempfile.mkdtemp(prefix="vitrelle-import-temp-"))
        atexit.register(shutil.rmtree, self.temp, True)
        # The file that lets the reader go: in a folder of its own, since the temporary
        # folder must hold nothing but the program's and the tool's files.
        self.hold: Path | None = None
        if held:
            signals = Path(tempfile.mkdtemp(prefix="vitrelle-import-hold-"))
            atexit.register(shutil.rmtree, signals, True)
            self.hold = signals / "go"
        self.name = program.name
        self.start_timeout = program.start_timeout

    def launch(self, session: xh.XSession, data: Path, args=()) -> xh.Program:
        os.environ[DELAY] = str(self.delay_ms)
        os.environ[WRITE_DELAY] = str(self.write_delay_ms)
        os.environ["TMPDIR"] = str(self.temp)
        if self.hold is not None:
            # The exe sees the Linux file system as drive Z:.
            os.environ[HOLD] = str(self.hold) if self.name == "linux" else "Z:" + str(self.hold).replace("/", "\\")
        try:
            return self.program.launch(session, data, args)
        finally:
            del os.environ[DELAY]
            del os.environ[WRITE_DELAY]
            del os.environ["TMPDIR"]
            os.environ.pop(HOLD, None)

    def release(self) -> None:
        """Lets the held reader go on."""
        if self.hold is not None:
            self.hold.touch()

    def temporary_files(self, session: xh.XSession) -> list[Path]:
        """The program's temporary model files (and the tool's siblings of them)."""
        if self.name == "linux":
            return sorted(self.temp.iterdir())
        prefix = Path(session._wine_prefix or "/nonexistent")
        return sorted(p for p in prefix.glob("drive_c/users/*/**/Temp/*") if "vitrelle-" in p.name)


def exe_processes(run: parity.Run, name: bytes) -> list[int]:
    """Running processes of this run with name in one of their first two arguments."""
    marker = f"TMPDIR={run.slow.temp}".encode()  # type: ignore[attr-defined]
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            argv = (entry / "cmdline").read_bytes().split(b"\0")
            state = (entry / "stat").read_text().rsplit(")", 1)[1].split()[0]
            environ = (entry / "environ").read_bytes().split(b"\0")
        except OSError:
            continue
        if state != "Z" and marker in environ and any(name in a for a in argv[:2]):
            found.append(int(entry.name))
    return found


def tool_processes(run: parity.Run) -> list[int]:
    """Every running model tool and reader of this run's program (the reader is a fork of the
    tool on Linux, a process of the same exe under Wine), told from others' by the temporary
    folder in their environment."""
    return exe_processes(run, b"vitrelle-model")


def start_slow(session: xh.XSession, program: parity.Program, delay_ms: int, write_delay_ms: int = 0,
               held: bool = False) -> parity.Run:
    slow = Slow(program, delay_ms, write_delay_ms, held)
    case = parity.Case(f"slow import [{program.name}]", None, args=(MODEL,),
                       prepare=lambda run: parity.model_file_reference(run, parity.corpus_file("pyramid_twice.glb"),
                                                                       MODEL))
    run = parity.Run(session, slow, case)  # type: ignore[arg-type]
    run.slow = slow  # type: ignore[attr-defined]
    run.start()
    return run


def expect_line(run: parity.Run, what: str) -> None:
    g = run.geometry
    shot = run.session.wait_for_screen(lambda s: s if line_pixels(s, g) >= 60 else None, what, timeout=10)
    xh.log(f"{what}: {line_pixels(shot, g)} pixels of the import line")


def expect_model_after(run: parity.Run, state: parity.State, what: str) -> None:
    """The held reader let go; the import line gone, the frame in state with the run's
    references, no box; then the program ends and leaves no temporary file."""
    session = run.session
    run.slow.release()  # type: ignore[attr-defined]
    session.wait_for_screen(lambda s: line_pixels(s, run.geometry) == 0, "the import line gone after the import",
                            timeout=60)
    run.expect(state, what)
    if session.windows_titled("Vitrelle"):
        raise AssertionError("a box came up after the import")
    run.finish()
    left = run.slow.temporary_files(session)  # type: ignore[attr-defined]
    if left:
        raise AssertionError(f"temporary files left: {left}")


def imported_while_the_room_runs(session: xh.XSession, program: parity.Program) -> None:
    run = start_slow(session, program, 0, held=True)
    file_model, run.reference_data = run.reference_data, run.data
    started = time.monotonic()
    # The start model, while the tool still reads.
    run.expect(parity.State(), "the start view during the import")
    expect_line(run, "the import line during the import")
    run.key("h")
    run.expect(parity.State(hologram=True), "H during the import: the hologram of the start model")
    if not tool_processes(run):
        raise AssertionError("the import ended before the checks made during it, though its reader is held "
                             f"({time.monotonic() - started:.1f} s)")
    # Then the file's model, still as a hologram; the line goes.
    run.reference_data = file_model
    expect_model_after(run, parity.State(hologram=True), "the file's model after the import")


def second_drop_during_an_import(session: xh.XSession, program: parity.Program) -> None:
    """A file dragged onto the window while another imports: the first import ends (its tool
    and reader, its temporary file), one tool runs for the second, whose model then shows
    once its reader is let go."""
    run = start_slow(session, program, 0, held=True)
    second = "Downloads/second pyramid.obj"
    (run.data / second).parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(parity.corpus_file("pyramid.obj"), run.data / second)
    second_ref = run.data / "reference-second"
    for part in ("bmp", "model"):
        shutil.copytree(run.data / part, second_ref / part)
    done = subprocess.run([str(parity.model_tool()), "import", str(run.data / second),
                           str(second_ref / "model" / "teaport.txt"), "--force"],
                          capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise xh.HarnessError(f"vitrelle-model import {second}: {done.stderr}")
    expect_line(run, "the import line of the first file")
    first_tools = tool_processes(run)
    first_temp = run.slow.temporary_files(session)  # type: ignore[attr-defined]
    if not first_tools or not first_temp:
        raise AssertionError(f"the first import is not running: tools {first_tools}, temporary files {first_temp}")
    xh.log(f"first import: tool processes {first_tools}, temporary files {[p.name for p in first_temp]}")
    dnd.drag_onto_window(run, run.data / second)
    deadline = time.monotonic() + 2.0  # the first's end is asked at the drop; allow a moment
    while time.monotonic() < deadline:
        tools = tool_processes(run)
        if not any(p in tools for p in first_tools) and not any(p.exists() for p in first_temp):
            break
        time.sleep(0.05)
    tools = tool_processes(run)
    alive = [p for p in first_tools if p in tools]
    if alive:
        raise AssertionError(f"the first import's tool processes still run after the second drop: {alive}")
    left = [p for p in first_temp if p.exists()]
    if left:
        raise AssertionError(f"the first import's temporary files are still there: {left}")
    assert run.process is not None
    started_by_program = [p for p in tools if parent(p) == run.process.pid]
    if len(started_by_program) != 1:
        raise AssertionError(f"{len(started_by_program)} model tools run for the second file (one expected): {tools}")
    xh.log(f"second import: tool processes {tools}")
    # The second file's model, once its import ends.
    run.reference_data = second_ref
    expect_model_after(run, parity.START, "the second file's model after the import")


def parent(pid: int) -> int:
    try:
        return int(Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[1])
    except (OSError, ValueError, IndexError):
        return 0


def tool_writing(run: parity.Run) -> list[Path]:
    """Waits until the tool has begun its write (held halfway by its test setting): its
    temporary file, a hidden sibling of the program's, is there. Returns the files."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        files = run.slow.temporary_files(run.session)  # type: ignore[attr-defined]
        if any(p.name.startswith(".") and p.stat().st_size > 0 for p in files if p.exists()):
            xh.log(f"the tool writes: {[p.name for p in files]}")
            return files
        time.sleep(0.05)
    raise AssertionError("the tool never began its write")


def ended_during_an_import(session: xh.XSession, program: parity.Program, how: str, in_write: bool = False) -> None:
    if in_write:
        run = start_slow(session, program, 0, write_delay_ms=120000)
        tool_writing(run)
    else:
        run = start_slow(session, program, 120000)
        expect_line(run, "the import line")
    tools = tool_processes(run)
    if not tools:
        raise AssertionError("no model tool runs during the import")
    xh.log(f"tool processes {tools}")
    assert run.process is not None
    started = time.monotonic()
    if how == "escape":
        run.session.key_down("Escape", window=run.window)
    elif program.name == "linux":
        session.send_delete_window(run.window)
    else:
        session.key("alt+F4", window=run.window)
    try:
        code = run.process.wait(PROMPT[program.name] + 30)
    finally:
        if how == "escape":
            session.xdotool("keyup", "Escape", check=False)
    took = time.monotonic() - started
    xh.log(f"ended with {code} after {took:.2f} s")
    if code != 0:
        raise AssertionError(f"exit code {code}; output:\n{run.process.output.text()}")
    if took > PROMPT[program.name]:
        raise AssertionError(f"the program took {took:.1f} s to end (at most {PROMPT[program.name]:.0f} s)")
    deadline = time.monotonic() + 1.0  # the reader notices its tool's end at once; allow a moment
    while any(p in tool_processes(run) for p in tools) and time.monotonic() < deadline:
        time.sleep(0.05)
    alive = [p for p in tools if p in tool_processes(run)]
    if alive:
        raise AssertionError(f"tool processes left running: {alive}")
    left = run.slow.temporary_files(session)  # type: ignore[attr-defined]
    if left:
        raise AssertionError(f"temporary files left: {left}")


def digit_during_the_write(session: xh.XSession, program: parity.Program) -> None:
    """Key 2 while the tool writes: the import ends there (tool, reader, every temporary
    file, the tool's own too) and key 2's model stays, however long one waits."""
    run = start_slow(session, program, 0, write_delay_ms=120000)
    tool_writing(run)
    tools = tool_processes(run)
    if not tools:
        raise AssertionError("no model tool runs during the write")
    run.key("2")
    deadline = time.monotonic() + PROMPT[program.name] + 3
    while time.monotonic() < deadline:
        if not any(p in tool_processes(run) for p in tools) and not run.slow.temporary_files(session):  # type: ignore[attr-defined]
            break
        time.sleep(0.05)
    alive = [p for p in tools if p in tool_processes(run)]
    left = run.slow.temporary_files(session)  # type: ignore[attr-defined]
    if alive or left:
        raise AssertionError(f"after key 2: tool processes {alive}, temporary files {left}")
    run.reference_data = run.data
    session.wait_for_screen(lambda s: line_pixels(s, run.geometry) == 0, "the import line gone after key 2", timeout=10)
    run.expect(parity.State(model=2), "key 2's model after the cancelled import")
    run.finish()


def killed_program_takes_its_tool(session: xh.XSession, program: parity.Program) -> None:
    """The program killed outright (no unwinding, as by Task Manager or a crash) during an
    import: its tool and the tool's reader end with it."""
    run = start_slow(session, program, 120000)
    expect_line(run, "the import line")
    tools = tool_processes(run)
    if not tools:
        raise AssertionError("no model tool runs during the import")
    assert run.process is not None
    # The exe's own process (Wine's loader runs it under the exe's name), not its tools.
    program = [p for p in exe_processes(run, b"vitrelle.exe") if p not in tools] or [run.process.pid]
    xh.log(f"tool processes {tools}; killing the program {program}")
    for pid in program:
        os.kill(pid, 9)
    run.process.wait(30)
    deadline = time.monotonic() + 15
    while any(p in tool_processes(run) for p in tools) and time.monotonic() < deadline:
        time.sleep(0.1)
    alive = [p for p in tools if p in tool_processes(run)]
    if alive:
        raise AssertionError(f"tool processes outlive the killed program: {alive}")


def killed_program_leftovers_go(session: xh.XSession, program: parity.Program) -> None:
    """The program killed outright during an import leaves its (empty) temporary file: the
    next start of the program, with the same temporary folder, removes it. A start while
    the import still runs leaves the running program's file alone."""
    run = start_slow(session, program, 120000)
    expect_line(run, "the import line")
    tools = tool_processes(run)
    assert run.process is not None
    live = [p for p in run.slow.temporary_files(session) if not p.name.startswith(".")]  # type: ignore[attr-defined]
    if not live:
        raise xh.HarnessError("no temporary file during the import")
    # A second program, beside the first: its box (a model file that is not there) comes
    # after its start has cleared away what it would.
    second = run.slow.launch(session, run.data, ("no such model.txt",))  # type: ignore[attr-defined]
    session.find_message_box("Vitrelle", timeout=program.start_timeout, program=second)
    gone = [p.name for p in live if not p.exists()]
    if gone:
        raise AssertionError(f"a second start removed the running program's files: {gone}")
    killed = [p for p in exe_processes(run, b"vitrelle.exe") if p not in tools] or [run.process.pid]
    for pid in killed:
        os.kill(pid, 9)
    # The second one with its group: SDL shows a box from a child of its own, which holds
    # the program's connection to the display (and so its window) while it lives.
    try:
        os.killpg(second.pid, 9)
    except ProcessLookupError:
        pass
    run.process.wait(30)
    second.popen.wait(30)
    deadline = time.monotonic() + 15
    while any(p in tool_processes(run) for p in tools) and time.monotonic() < deadline:
        time.sleep(0.1)
    left = run.slow.temporary_files(session)  # type: ignore[attr-defined]
    if not left:
        raise xh.HarnessError("the killed program left no temporary file: nothing to clear away")
    xh.log(f"left by the killed program: {[p.name for p in left]}")
    # Another start, the same folder for temporary files (the same Wine prefix).
    again = parity.Run(session, run.slow, parity.Case(f"the next start [{program.name}]", None))  # type: ignore[attr-defined]
    again.start()
    remaining = [p for p in left if p.exists()]
    if remaining:
        raise AssertionError(f"the next start left the killed run's files: {[p.name for p in remaining]}")
    again.expect(parity.START, "the next start's start view")
    again.finish()


def main() -> int:
    missing = xh.require_commands("Xvfb", "openbox", "xdotool", "xwininfo", "import", "convert")
    if missing:
        print(f"FAIL: missing commands: {', '.join(missing)}", flush=True)
        return 1
    only = os.environ.get("VITRELLE_PARITY_ONLY")
    programs: list[parity.Program] = []
    for p, exe in ((parity.Linux(), xh.linux_exe()), (parity.Windows(), xh.windows_exe())):
        if only and p.name != only:
            continue
        if not exe.is_file():
            print(f"{'FAIL' if p.name == 'linux' else 'NOT RUN'}: {exe} does not exist", flush=True)
            if p.name == "linux":
                return 1
            continue
        programs.append(p)
    if any(isinstance(p, parity.Windows) for p in programs) and xh.require_commands("wine", "wineserver"):
        print("FAIL: wine is missing", flush=True)
        return 1
    for needed in (parity.shot_exe(), parity.model_tool()):
        if not needed.is_file():
            print(f"FAIL: {needed} does not exist", flush=True)
            return 1
    cases = []
    for p in programs:
        cases += [
            (f"slow import: start view, H, the HUD line, then the model [{p.name}]",
             lambda s, p=p: imported_while_the_room_runs(s, p)),
            (f"Escape held during an import: exit 0 at once, nothing left [{p.name}]",
             lambda s, p=p: ended_during_an_import(s, p, "escape")),
            (f"a close request during an import: exit 0 at once, nothing left [{p.name}]",
             lambda s, p=p: ended_during_an_import(s, p, "close")),
            (f"Escape held while the tool writes: exit 0 at once, nothing left [{p.name}]",
             lambda s, p=p: ended_during_an_import(s, p, "escape", in_write=True)),
            (f"key 2 while the tool writes: nothing left, key 2's model stays [{p.name}]",
             lambda s, p=p: digit_during_the_write(s, p)),
        ]
        if p.name == "windows":
            cases.append((f"the program killed during an import: its tool goes too [{p.name}]",
                          lambda s, p=p: killed_program_takes_its_tool(s, p)))
        cases.append((f"the program killed during an import: the next start clears its file away [{p.name}]",
                      lambda s, p=p: killed_program_leftovers_go(s, p)))
    if any(p.name == "linux" for p in programs):
        dnd.PYTHON = dnd.gtk_python() or ""
        if not dnd.PYTHON:
            print("FAIL: no Python with GTK 3 (python3-gi, gir1.2-gtk-3.0) for the drag source", flush=True)
            return 1
        linux = next(p for p in programs if p.name == "linux")
        # A drag from another window, as on a desktop: with a window manager, whose focus
        # follows the press on the drag's source.
        dropped = [("a second file dropped during an import: the first ends, the second shows [linux]",
                    lambda s, p=linux: second_drop_during_an_import(s, p))]
    else:
        dropped = []
    screen = f"{parity.SCREEN[0]}x{parity.SCREEN[1]}x24"
    with xh.XSession("background_import", screen=screen) as session:
        status = xh.run_cases(session, cases, overall_timeout=480.0)
    if dropped:
        with xh.XSession("background_import-drop", screen=screen, window_manager=True) as session:
            status |= xh.run_cases(session, dropped, overall_timeout=60.0)
    return status


if __name__ == "__main__":
    sys.exit(main())
