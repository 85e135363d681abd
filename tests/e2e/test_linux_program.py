"""End to end: the Linux program (build/vitrelle) on Xvfb, through the shared scenarios, and
then what only Linux has: a process without a display, a display that goes away, termination
requests (with and without a message box in front) and directory names with backslashes.

Here a close request is the window manager's WM_DELETE_WINDOW, and a full-screen mode the
display lacks makes the switch fail outright: the "Error" box comes before the window.
"""

from __future__ import annotations

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import scenarios  # noqa: E402
import xharness as xh  # noqa: E402

# A process must be gone this soon after its display or a termination request went away.
PROMPT = 2.0


class LinuxTarget(scenarios.Target):
    name = "linux_program"
    exe_name = "vitrelle"
    failed_switch_reports = True

    def launch(self, session: xh.XSession, data):
        return session.start([str(xh.linux_exe())], data)

    def close_request(self, session: xh.XSession, window: int) -> None:
        session.send_delete_window(window)


TARGET = LinuxTarget()


def children_of(pid: int) -> list[int]:
    """The processes whose parent is pid (the program's message-box helper, for one)."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        # The parent is the second field after the parenthesised command name.
        if int(stat.rsplit(")", 1)[1].split()[1]) == pid:
            found.append(int(entry.name))
    return found


def alive(pid: int) -> bool:
    try:
        state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except OSError:
        return False
    return state != "Z"


def expect_prompt_end(program: xh.Program, what: str) -> int:
    try:
        return program.popen.wait(timeout=PROMPT)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"the program still runs {PROMPT:.0f} s after {what}") from None


def no_display(session: xh.XSession, target) -> None:
    """Without DISPLAY (or WAYLAND_DISPLAY) nothing can be shown: the window creation fails, its
    box's text goes to standard error, exit 1, at once (no offscreen stand-in runs unseen)."""
    data = xh.make_data_dir(xh.windowed_config(), xh.ALL_MODELS)
    for extra in ({}, {"SDL_VIDEODRIVER": "offscreen"}):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(extra)
        done = subprocess.run([str(xh.linux_exe())], cwd=data, env=env, capture_output=True, timeout=20)
        err = done.stderr.decode(errors="replace")
        if done.returncode != 1 or "Error: Unable to create window!" not in err:
            raise AssertionError(f"with {extra or 'no display'}: exit {done.returncode}, stderr {err!r}")


def command_line(session: xh.XSession, target) -> None:
    """--help and --version answer on stdout with exit 0 and open no window (no display is
    given, so a window attempt would fail with 1); a wrong option or argument is a usage
    error on stderr with exit 2."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    cases = [
        (["--help"], 0, "usage: vitrelle", "stdout"),
        (["--help"], 0, "A and D step\nsideways; the left and right arrows turn", "stdout"),
        (["--help"], 0, "F12 saves a\npicture of the view", "stdout"),
        (["--version"], 0, "vitrelle ", "stdout"),
        (["--help", "--bogus"], 0, "config.ini", "stdout"),
        (["--bogus"], 2, "vitrelle: unknown option '--bogus'", "stderr"),
        (["-x", "--version"], 0, "vitrelle ", "stdout"),
    ]
    for args, code, text, stream in cases:
        done = subprocess.run([str(xh.linux_exe()), *args], env=env, capture_output=True, timeout=20, text=True)
        out = done.stdout if stream == "stdout" else done.stderr
        other = done.stderr if stream == "stdout" else done.stdout
        if done.returncode != code or text not in out or other:
            raise AssertionError(f"{args}: exit {done.returncode}, stdout {done.stdout!r}, stderr {done.stderr!r}")


def display_lost(session: xh.XSession, target) -> None:
    """The X server goes away under the running program: it ends within two seconds, non-zero,
    with a line on standard error, and leaves no process behind."""
    with xh.XSession("linux_program-lost", screen="800x600x24") as own:
        program, window = scenarios.start(own, target, xh.windowed_config())
        own._xvfb.kill()  # the display dies without a goodbye
        own._xvfb.wait(timeout=10)
        code = expect_prompt_end(program, "the display went away")
        time.sleep(0.3)  # the output collector reads the last line
        if code == 0 or "lost the connection to the display" not in program.output.text():
            raise AssertionError(f"exit {code}, output {program.output.text()!r}")


def terminate_running(session: xh.XSession, target) -> None:
    """SIGTERM asks the window to close, as a session's end does on Windows: exit 0."""
    program, window = scenarios.start(session, target, xh.windowed_config())
    os.kill(program.pid, signal.SIGTERM)
    code = expect_prompt_end(program, "SIGTERM")
    if code != 0:
        raise AssertionError(f"exit {code} after SIGTERM; output:\n{program.output.text()}")


def terminate_during_box(session: xh.XSession, target) -> None:
    """SIGTERM while the "Application Error" box waits for the user ends the program and the box
    (a helper process) within two seconds."""
    program = scenarios.launch(session, target, xh.windowed_config(), models=("teaport.txt", "plant.txt"))
    box = session.find_message_box("Application Error", timeout=target.box_timeout, program=program)
    helpers = children_of(program.pid)
    xh.log(f"box helper processes: {helpers}")
    os.kill(program.pid, signal.SIGTERM)
    code = expect_prompt_end(program, "SIGTERM during the box")
    deadline = time.monotonic() + PROMPT
    while any(alive(p) for p in helpers) or box.window in session.windows_titled("Application Error"):
        if time.monotonic() > deadline:
            raise AssertionError(f"the box (helpers {helpers}) is still there after the program ended")
        time.sleep(0.1)
    if code not in (-signal.SIGTERM, 128 + signal.SIGTERM):
        raise AssertionError(f"the program ended with {code}, not by the termination request")


def backslash_in_directory_name(session: xh.XSession, target) -> None:
    """A data directory whose own name holds backslashes: config.ini (a 640x480 window, not full
    screen) and model\\teaport.txt are found all the same."""
    data = xh.make_data_dir(xh.windowed_config(640, 480, 0, 0), xh.ALL_MODELS)
    odd = data / "a\\b\\"
    odd.mkdir()
    for item in list(data.iterdir()):
        if item != odd:
            shutil.move(str(item), str(odd / item.name))
    session.mouse_move(320, 240, sync=False)
    program = session.start([str(xh.linux_exe())], odd)
    window = session.find_window(scenarios.CAPTION, timeout=target.start_timeout, program=program)
    scenarios.expect_geometry(session, window, (0, 0, 640, 480))
    scenarios.expect_no_box(session, "Application Error", during=1.0)
    scenarios.expect_escape_ends(session, target, program, window)


def started_without_data(session: xh.XSession, target) -> None:
    """Started in a folder without data, as `./build/vitrelle` from the checkout: the program
    takes the run folder its build made beside it, with no box before its window."""
    here = Path(tempfile.mkdtemp(prefix="vitrelle-nodata-"))
    try:
        session.mouse_move(512, 384, sync=False)
        program = session.start([str(xh.linux_exe())], here)
        window = session.find_window(scenarios.CAPTION, timeout=target.start_timeout, program=program)
        cwd = Path(os.readlink(f"/proc/{program.pid}/cwd"))
        if cwd != xh.linux_exe().parent / "run":
            raise AssertionError(f"the program runs in {cwd}, not in the build's run folder")
        scenarios.expect_no_box(session)
        scenarios.expect_escape_ends(session, target, program, window)
    finally:
        shutil.rmtree(here, ignore_errors=True)


def no_data_anywhere(session: xh.XSession, target) -> None:
    """A copy of the program with no data beside it, started in a folder without data: one
    "Error" box, no window and no display-mode switch, exit 1 once it is closed; its text
    (on standard error where there is no display) names the folder and the file looked for."""
    root = Path(tempfile.mkdtemp(prefix="vitrelle-nodata-"))
    try:
        (root / "program").mkdir()
        (root / "here").mkdir()
        exe = root / "program" / "vitrelle"
        shutil.copy2(xh.linux_exe(), exe)
        program = session.start([str(exe)], root / "here")
        box = session.find_message_box("Error", timeout=target.box_timeout, program=program)
        if session.windows_titled(scenarios.CAPTION):
            raise AssertionError("a window came beside the box")
        session.dismiss_message_box(box, how="return")
        code = program.wait(timeout=10)
        if code != 1:
            raise AssertionError(f"exit {code} after the box; output:\n{program.output.text()}")
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        done = subprocess.run([str(exe)], cwd=root / "here", env=env, capture_output=True, timeout=20, text=True)
        want = (f"Error: The program's data was not found: there is no model/teaport.txt in {root / 'here'}, "
                f"nor beside the program in {root / 'program'}.")
        if done.returncode != 1 or want not in done.stderr or "fullscreen" in done.stderr:
            raise AssertionError(f"without a display: exit {done.returncode}, stderr {done.stderr!r}")
    finally:
        shutil.rmtree(root, ignore_errors=True)


LINUX_ONLY = [
    ("--help, --version and a wrong option answer without a window", command_line),
    ("no display: 'Unable to create window!' on stderr, exit 1", no_display),
    ("display lost: ends within 2 s, non-zero, a line on stderr", display_lost),
    ("SIGTERM: the window closes, exit 0", terminate_running),
    ("SIGTERM during a message box: program and box end within 2 s", terminate_during_box),
    ("backslashes in the directory's own name", backslash_in_directory_name),
    ("started in a folder without data: the build's run folder", started_without_data),
    ("no data anywhere: one box that says where it looked, exit 1", no_data_anywhere),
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
    return scenarios.run(TARGET, extra=LINUX_ONLY)


if __name__ == "__main__":
    sys.exit(main())
