"""End to end: the Windows program's command line answers under Wine on Xvfb. The program
is a GUI program, so --help, --version and usage errors must find their way out: into the
console it was started from, into the standard handles it was given, or, with neither,
into a box titled "Vitrelle" (read from Wine's message-box trace, closed with Return).

A console: `wine cmd /c vitrelle.exe ...` on a pseudo-terminal (through script(1)), so
Wine's console host draws cmd's console there; the program's text comes back through it.
No console: `wine start /wait /unix vitrelle.exe ...` from a pipe starts the program with
no console and no standard handles; /wait hands its exit code back.
"""

from __future__ import annotations

import os
import re
import shlex
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written next to the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import xharness as xh  # noqa: E402

USAGE_FIRST = "usage: vitrelle [FILE]\n"
USAGE_LAST = "  --version    show the version and exit\n"
TWO_FILES = ("vitrelle: one model file at a time ('a.txt', then 'b.txt')\n"
             "Try 'vitrelle --help' for more information.\n")
VERSION = re.compile(r"^vitrelle \d+\.\d+\.\d+\n$")

# (arguments, exit code, what the text must be). The usage is checked at both ends: a
# console that lost a part would lose it at one of them.
CASES = [
    (["--help"], 0, lambda t: t.startswith(USAGE_FIRST) and t.endswith(USAGE_LAST) and "config.ini" in t),
    (["--version"], 0, lambda t: bool(VERSION.match(t))),
    (["a.txt", "b.txt"], 2, lambda t: t == TWO_FILES),
]


def windows_path(path) -> str:
    return "Z:" + str(path).replace("/", "\\")


def console_text(raw: bytes) -> str:
    """What a console shows, without the console host's cursor codes and carriage returns."""
    text = raw.decode("utf-8", "replace")
    text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", text)
    return text.replace("\r", "")


def from_console(session: xh.XSession) -> None:
    """Started from cmd in a console: the text is in the console, the exit code is cmd's."""
    session.prepare_wine()
    exe = windows_path(xh.windows_exe())
    for args, code, good in CASES:
        command = shlex.join(["wine", "cmd", "/c", exe, *args])
        done = subprocess.run(["script", "-qec", command, "/dev/null"], env=session.env(), cwd="/tmp",
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        shown = console_text(done.stdout)
        if done.returncode != code or not good(shown):
            raise AssertionError(f"{args}: exit {done.returncode}, console {shown!r}")


def from_pipes(session: xh.XSession) -> None:
    """Given standard handles (pipes): help and version on the output, the usage error on
    the error output, nothing on the other one."""
    session.prepare_wine()
    for args, code, good in CASES:
        done = subprocess.run(["wine", str(xh.windows_exe()), *args], env=session.env(), cwd="/tmp",
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        out, err = done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")
        wanted, other = (err, out) if code == 2 else (out, err)
        if done.returncode != code or not good(wanted) or other:
            raise AssertionError(f"{args}: exit {done.returncode}, stdout {out!r}, stderr {err!r}")


def without_console(session: xh.XSession) -> None:
    """No console and no handles, as from Explorer or two files dropped on the exe: the text
    comes in a box; closing it ends the program with the same exit code."""
    session.prepare_wine()
    for args, code, good in CASES:
        program = session.start(["wine", "start", "/wait", "/unix", str(xh.windows_exe()), *args], "/tmp")
        box = session.find_message_box("Vitrelle", timeout=60, program=program)
        # Wine's trace cuts a long text short: of the usage, its start is what it shows.
        usage_cut = args == ["--help"] and box.text is not None and box.text.startswith(USAGE_FIRST)
        if box.text is None or not (good(box.text) or usage_cut):
            raise AssertionError(f"{args}: box text {box.text!r}")
        session.dismiss_message_box(box)
        got = program.wait(timeout=30)
        if got != code:
            raise AssertionError(f"{args}: exit {got} after the box, wanted {code}")


CASES_RUN = [
    ("from a console: help, version and a usage error in the console", from_console),
    ("with standard handles: output and error output", from_pipes),
    ("without a console: the text in a box, the exit code kept", without_console),
]


def main() -> int:
    not_run = xh.windows_exe_not_run("Xvfb", "xdotool", "xwininfo", "wine", "wineboot", "wineserver", "script")
    if not_run is not None:
        return not_run
    with xh.XSession("windows_console") as session:
        return xh.run_cases(session, CASES_RUN)


if __name__ == "__main__":
    sys.exit(main())
