"""Drives a private Wayland compositor for the end-to-end tests of the Linux program.

One `WaylandSession` owns a headless sway (no real outputs or input devices, the pixman
renderer, one 1024x768 output), its Xwayland, our input client (build/tests/wlinput/wlinput:
a virtual pointer and a virtual keyboard kept alive for the whole session), the programs
started on it and everything they leave behind. Screenshots come from grim, windows are
found and closed through swaymsg. Every wait is bounded; a missing piece of the rig is a
HarnessError, never a silent pass.

sway refuses to run as root. When the tests run as root, the compositor and every client
run as the unprivileged user nobody (setpriv), in a work directory that user owns: its
runtime directory, sway's configuration, and copies of the program and the input client
(so that no directory above the build tree needs opening to that user). Data directories
are handed over to that user with `own`.

The configuration floats the program's window, without a border, at the output's top left
corner: screen and output coordinates are then the same as the window's place that the
program asks for, as on X11 without a window manager.
"""

from __future__ import annotations

import json
import os
import re
import select
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

import xharness as xh

CAPTION = "Project: Vitrelle"
SCREEN = (1024, 768)
NOBODY = 65534
COMMAND_TIMEOUT = 20.0

# Without input devices at its start sway makes no configuration for its seat, and without
# one it grants no pointer constraints (a desktop with a mouse has one): the seat line gives
# the virtual pointer what a real one has.
SWAY_CONFIG = f"""\
output HEADLESS-1 resolution {SCREEN[0]}x{SCREEN[1]} position 0 0
seat seat0 pointer_constraint enable
default_border none
default_floating_border none
focus_follows_mouse no
for_window [title="^{re.escape(CAPTION)}$"] floating enable, move position 0 0
"""


def log(*parts: object) -> None:
    xh.log("[wayland]", *parts)


def wlinput_exe() -> Path:
    return xh.build_dir() / "tests" / "wlinput" / "wlinput"


def missing_pieces() -> list[str]:
    """What the rig needs and this machine lacks (commands, the built input client)."""
    missing = xh.require_commands("sway", "swaymsg", "grim", "Xwayland", "xdotool")
    if os.geteuid() == 0:
        missing += xh.require_commands("setpriv")
    if not wlinput_exe().is_file():
        missing.append(f"{wlinput_exe()} (built when wayland-client, xkbcommon, wayland-scanner and "
                       f"librust-wayland-protocols-dev are installed)")
    return missing


class WaylandSession(xh.DisplaySession):
    """A headless sway with Xwayland and a virtual pointer and keyboard. Use as a context manager."""

    poll_interval = 0.1

    def __init__(self, name: str) -> None:
        super().__init__(name)
        self.root: Path | None = None
        self.runtime: Path | None = None
        self.socket: str | None = None
        self._sway: subprocess.Popen | None = None
        self._input: subprocess.Popen | None = None
        self._x_display: str | None = None
        self.as_root = os.geteuid() == 0

    # --- lifetime ------------------------------------------------------------------------

    def own(self, path: Path) -> None:
        """Hands a directory tree to the user the clients run as."""
        if not self.as_root:
            return
        for dirpath, dirnames, filenames in os.walk(path):
            os.chown(dirpath, NOBODY, NOBODY)
            for f in filenames:
                os.chown(os.path.join(dirpath, f), NOBODY, NOBODY, follow_symlinks=False)

    def _as_user(self, argv: list[str]) -> list[str]:
        if not self.as_root:
            return argv
        return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", *argv]

    def open(self, timeout: float = 20.0) -> None:
        self.root = Path(tempfile.mkdtemp(prefix="vitrelle-wl-", dir="/tmp"))
        self.runtime = self.root / "runtime"
        self.runtime.mkdir(mode=0o700)
        (self.root / "bin").mkdir()
        shutil.copy2(xh.linux_exe(), self.root / "bin" / "vitrelle")
        shutil.copy2(wlinput_exe(), self.root / "bin" / "wlinput")
        (self.root / "sway.cfg").write_text(SWAY_CONFIG)
        self.own(self.root)
        self.start_compositor(timeout)

    def start_compositor(self, timeout: float = 20.0) -> None:
        """Starts sway, waits for its socket and output, and makes the input devices. (Not
        xharness.start_x_server: sway has no -displayfd, it is ready when its socket and
        its IPC answer.)"""
        assert self.root is not None and self.runtime is not None
        self.socket = None
        self._x_display = None
        env = self.base_env()
        env.update({"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"})
        self._sway_log = open(self.root / "sway.log", "ab")
        self._sway = subprocess.Popen(self._as_user(["sway", "-c", str(self.root / "sway.cfg")]), env=env,
                                      stdin=subprocess.DEVNULL, stdout=self._sway_log, stderr=subprocess.STDOUT,
                                      start_new_session=True)
        deadline = time.monotonic() + timeout
        while True:
            sockets = sorted(p.name for p in self.runtime.glob("wayland-*") if not p.name.endswith(".lock"))
            if sockets and (self.runtime / "ipc.sock").exists():
                self.socket = sockets[0]
                if self.swaymsg("-t", "get_outputs", check=False).returncode == 0:
                    break
            if self._sway.poll() is not None:
                raise xh.HarnessError(f"sway ended ({self._sway.returncode}) at start:\n{self.sway_log()}")
            if time.monotonic() > deadline:
                raise xh.HarnessError(f"sway gave no socket within {timeout:.0f} s:\n{self.sway_log()}")
            time.sleep(0.1)
        outputs = json.loads(self.swaymsg("-t", "get_outputs").stdout)
        modes = [(o["current_mode"]["width"], o["current_mode"]["height"]) for o in outputs if o.get("active")]
        if modes != [SCREEN]:
            raise xh.HarnessError(f"sway's outputs are {modes}, not one of {SCREEN}")
        log(f"sway (pid {self._sway.pid}) on {self.socket}")
        self.start_input()

    def base_env(self) -> dict[str, str]:
        assert self.root is not None and self.runtime is not None
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(self.root),
               "XDG_RUNTIME_DIR": str(self.runtime), "SWAYSOCK": str(self.runtime / "ipc.sock"),
               "LANG": "C.UTF-8"}
        if self.socket:
            env["WAYLAND_DISPLAY"] = self.socket
        return env

    def sway_log(self) -> str:
        try:
            return (self.root / "sway.log").read_text(errors="replace")[-3000:] if self.root else ""
        except OSError:
            return ""

    def compositor_running(self) -> bool:
        return self._sway is not None and self._sway.poll() is None

    def kill_compositor(self) -> None:
        """The compositor dies without a goodbye (SIGKILL to sway alone; its Xwayland then
        loses its own connection)."""
        assert self._sway is not None
        self._sway.kill()
        self._sway.wait(timeout=10)

    def _stop_input(self) -> None:
        if self._input is not None:
            if self._input.poll() is None:
                self._input.kill()
            self._input.wait(timeout=10)
            self._input = None

    def _stop_compositor(self) -> None:
        if self._sway is None:
            return
        if self._sway.poll() is None:
            self._sway.terminate()  # sway takes its Xwayland and their sockets with it
            try:
                self._sway.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        xh.kill_process_group(self._sway, "sway")  # whatever is left of sway and Xwayland
        self._remove_stale_x_display(self._sway.pid)
        self._sway = None
        self._sway_log.close()

    @staticmethod
    def _remove_stale_x_display(sway_pid: int) -> None:
        """sway takes an X display for its Xwayland when it starts (Xwayland itself starts on
        first use); a killed sway leaves that display's lock file and socket in /tmp. They go
        when the lock names that sway, now dead."""
        for lock in Path("/tmp").glob(".X*-lock"):
            try:
                if int(lock.read_text().strip()) != sway_pid:
                    continue
            except (OSError, ValueError):
                continue
            number = lock.name[len(".X"):-len("-lock")]
            for stale in (Path(f"/tmp/.X11-unix/X{number}"), lock):
                try:
                    stale.unlink()
                except FileNotFoundError:
                    pass
                except OSError as e:
                    log(f"could not remove {stale}: {e}")

    def close(self) -> None:
        self.kill_programs()
        self._stop_input()
        self._stop_compositor()
        if self.root is not None:
            shutil.rmtree(self.root, ignore_errors=True)
            self.root = None

    def restart_compositor(self) -> None:
        """A fresh compositor after the last one was killed."""
        self.kill_programs()
        self._stop_input()
        self._stop_compositor()
        for p in self.runtime.iterdir():
            p.unlink()
        self.start_compositor()

    # --- commands ----------------------------------------------------------------------------

    def _run(self, argv: list[str], timeout: float = COMMAND_TIMEOUT, check: bool = True,
             env: dict[str, str] | None = None) -> subprocess.CompletedProcess:
        try:
            done = subprocess.run(self._as_user(argv), env=env or self.base_env(), capture_output=True,
                                  timeout=timeout)
        except subprocess.TimeoutExpired:
            raise xh.HarnessError(f"{argv[0]} did not finish within {timeout:.0f} s: {argv}") from None
        if check and done.returncode != 0:
            raise xh.HarnessError(f"{argv} failed ({done.returncode}): "
                                  f"{done.stderr.decode(errors='replace').strip()}")
        return done

    def swaymsg(self, *args: str, check: bool = True) -> subprocess.CompletedProcess:
        return self._run(["swaymsg", *args], check=check)

    def x_display(self, timeout: float = 20.0) -> str:
        """sway's Xwayland display (started on first use): asked of a command that sway runs."""
        if self._x_display:
            return self._x_display
        assert self.runtime is not None
        target = self.runtime / "display"
        target.unlink(missing_ok=True)
        self.swaymsg("exec", f'printf %s "$DISPLAY" > {target}.part && mv {target}.part {target}')
        deadline = time.monotonic() + timeout
        while not target.exists():
            if time.monotonic() > deadline:
                raise xh.HarnessError("sway ran no command that tells its X display")
            time.sleep(0.05)
        display = target.read_text().strip()
        if not display:
            raise xh.HarnessError("sway has no Xwayland display (DISPLAY empty)")
        self._x_display = display
        log(f"Xwayland on {display}")
        return display

    # --- input -------------------------------------------------------------------------------

    def start_input(self, timeout: float = 10.0) -> None:
        self._input = subprocess.Popen(self._as_user([str(self.root / "bin" / "wlinput")]), env=self.base_env(),
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       start_new_session=True)
        line = self._read_input_line(timeout)
        if line != "ready":
            raise xh.HarnessError(f"the input client said {line!r}, not ready")

    def _read_input_line(self, timeout: float) -> str:
        assert self._input is not None and self._input.stdout is not None
        ready, _, _ = select.select([self._input.stdout], [], [], timeout)
        line = self._input.stdout.readline().decode(errors="replace").strip() if ready else None
        if not line:
            err = b""
            if self._input.poll() is not None and self._input.stderr is not None:
                err = self._input.stderr.read()
            raise xh.HarnessError(f"no answer from the input client within {timeout:.0f} s "
                                  f"{err.decode(errors='replace').strip()}")
        return line

    def input(self, command: str, timeout: float = 10.0) -> None:
        """One command to the input client; returns once the compositor has seen it."""
        if self._input is None or self._input.poll() is not None:
            raise xh.HarnessError("the input client is not running")
        assert self._input.stdin is not None
        self._input.stdin.write(command.encode() + b"\n")
        self._input.stdin.flush()
        answer = self._read_input_line(timeout)
        if answer != "ok":
            raise xh.HarnessError(f"input client, {command!r}: {answer}")

    def key(self, *names: str) -> None:
        self.input("key " + " ".join(names))

    def key_down(self, name: str) -> None:
        self.input(f"down {name}")

    def key_up(self, name: str) -> None:
        self.input(f"up {name}")

    def pointer_to(self, x: int, y: int) -> None:
        self.input(f"abs {x} {y}")

    def tell_xwayland_pointer(self, x: int, y: int) -> None:
        """Xwayland knows where the pointer is only once it has been over one of its windows;
        until then X clients are told a stale place (at first the screen's centre). This puts
        its own pointer where the compositor's is (XTEST), as a user's earlier moves over X
        windows would have."""
        env = self.base_env()
        env["DISPLAY"] = self.x_display()
        self._run(["xdotool", "mousemove", str(x), str(y)], env=env)
        where = self._run(["xdotool", "getmouselocation"], env=env).stdout.decode()
        if not where.startswith(f"x:{x} y:{y} "):
            raise xh.HarnessError(f"Xwayland's pointer is not at ({x}, {y}): {where.strip()}")

    def pointer_by(self, dx: int, dy: int) -> None:
        self.input(f"move {dx} {dy}")

    def hold_key_until_exit(self, key: str, program: xh.Program, timeout: float = 30.0) -> int:
        """Holds a key down until the program ends (a key the program polls once per frame must
        still be down at the next frame); the key is released whatever happens."""
        self.key_down(key)
        try:
            return program.wait(timeout)
        finally:
            if self._input is not None and self._input.poll() is None and self.compositor_running():
                self.key_up(key)

    # --- programs and windows ------------------------------------------------------------

    def start_program(self, cwd: Path, env: dict[str, str], name: str = "vitrelle") -> xh.Program:
        """The program copied into the work directory, as the rig's user, in cwd."""
        full = self.base_env()
        full.update(env)
        popen = subprocess.Popen(self._as_user([str(self.root / "bin" / "vitrelle")]), cwd=str(cwd), env=full,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 start_new_session=True)
        program = xh.Program(popen, name)
        self._programs.append(program)
        log(f"started {name} (pid {program.pid}) in {cwd}")
        return program

    def views(self) -> list[dict]:
        """The windows sway shows: each view's node of the tree."""
        tree = json.loads(self.swaymsg("-t", "get_tree").stdout)
        found = []

        def walk(node: dict) -> None:
            if node.get("pid") is not None and node.get("type") in ("con", "floating_con"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(tree)
        return found

    def find_window(self, title: str, program: xh.Program, timeout: float = 30.0) -> dict:
        """Waits for a visible view with exactly this title; fails early when the program has ended."""
        deadline = time.monotonic() + timeout
        while True:
            for view in self.views():
                if view.get("name") == title and view.get("visible"):
                    return view
            if not program.running():
                raise xh.HarnessError(f"{program.name} ended (code {program.popen.returncode}) before a window "
                                      f"'{title}' appeared; output:\n{program.output.text()}")
            if time.monotonic() > deadline:
                raise xh.HarnessError(f"no window '{title}' within {timeout:.0f} s; views: "
                                      f"{[v.get('name') for v in self.views()]}")
            time.sleep(0.1)

    # --- pixels ------------------------------------------------------------------------------

    def screenshot(self, save_as: Path | None = None) -> xh.Image:
        ppm = self._run(["grim", "-t", "ppm", "-"], timeout=30).stdout
        if save_as is not None:
            subprocess.run(["convert", "ppm:-", str(save_as)], input=ppm, timeout=30, check=False)
        return xh.parse_ppm(ppm)

    def save_failure(self, label: str) -> Path | None:
        """A screenshot, the programs' output and sway's log under build/e2e-artifacts/."""
        stem = re.sub(r"[^A-Za-z0-9_.-]+", "_", f"{self.name}-{label}")
        target = xh.artifacts_dir() / f"{stem}.png"
        try:
            if self.compositor_running():
                self.screenshot(save_as=target)
            with open(xh.artifacts_dir() / f"{stem}.log", "w", encoding="utf-8") as f:
                for p in self._programs:
                    f.write(f"--- {p.name} (pid {p.pid}, code {p.popen.poll()})\n{p.output.text()}\n")
                f.write(f"--- sway\n{self.sway_log()}\n")
            log(f"failure artifacts: {target}")
            return target
        except (xh.HarnessError, OSError) as e:
            log(f"could not save failure artifacts: {e}")
            return None
