"""Drives a private X server for the end-to-end tests of both programs.

One `XSession` owns an Xvfb display, the processes started on it (the Linux program, or
the Windows exe under Wine with a throwaway prefix) and everything they leave behind; it
finds windows by exact title, types keys and moves the mouse through XTEST (xdotool),
reads pixels from screenshots (ImageMagick), finds and dismisses message boxes the way a
user would, and kills it all on close. Every wait is bounded. Standard library only,
plus the commands Xvfb, xdotool, xwininfo, import and convert.
"""

from __future__ import annotations

import atexit
import ctypes
import ctypes.util
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass
from pathlib import Path

# Exit status that tells the test runner "could not run here" (the CTest and automake
# convention); a test prints why before it uses it.
EXIT_NOT_RUN = 77

# Wine's first start in a new prefix creates it: slow once, quick afterwards.
WINE_PREFIX_TIMEOUT = 120.0
COMMAND_TIMEOUT = 20.0


class HarnessError(RuntimeError):
    """A step of the harness itself failed or a bounded wait ran out."""


def log(*parts: object) -> None:
    print("[xharness]", *parts, file=sys.stderr, flush=True)


def require_commands(*names: str) -> list[str]:
    """Returns the names of the commands that are missing from PATH."""
    return [n for n in names if shutil.which(n) is None]


def source_dir() -> Path:
    env = os.environ.get("VITRELLE_SOURCE")
    return Path(env) if env else Path(__file__).resolve().parents[2]


def build_dir() -> Path:
    env = os.environ.get("VITRELLE_BUILD")
    return Path(env) if env else source_dir() / "build"


def artifacts_dir() -> Path:
    d = build_dir() / "e2e-artifacts"
    d.mkdir(parents=True, exist_ok=True)
    return d


@dataclass
class Geometry:
    x: int
    y: int
    width: int
    height: int


@dataclass
class Image:
    """An RGB screenshot: rows top to bottom, three bytes per pixel."""

    width: int
    height: int
    data: bytes

    def pixel(self, x: int, y: int) -> tuple[int, int, int]:
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"pixel ({x}, {y}) outside {self.width}x{self.height}")
        i = (y * self.width + x) * 3
        return self.data[i], self.data[i + 1], self.data[i + 2]

    def pixels(self, g: Geometry, step: int = 1):
        """The (x, y, (r, g, b)) samples of a grid inside the rectangle (clipped to the image)."""
        for y in range(max(g.y, 0), min(g.y + g.height, self.height), step):
            row = y * self.width * 3
            for x in range(max(g.x, 0), min(g.x + g.width, self.width), step):
                i = row + x * 3
                yield x, y, (self.data[i], self.data[i + 1], self.data[i + 2])

    def crop(self, g: Geometry) -> bytes:
        """The rectangle's bytes (clipped), row after row: equal crops are equal pictures."""
        x0, x1 = max(g.x, 0), min(g.x + g.width, self.width)
        rows = []
        for y in range(max(g.y, 0), min(g.y + g.height, self.height)):
            start = (y * self.width + x0) * 3
            rows.append(self.data[start:start + (x1 - x0) * 3])
        return b"".join(rows)

    def count(self, g: Geometry, wanted, step: int = 1) -> int:
        """How many samples in the rectangle satisfy wanted((r, g, b))."""
        return sum(1 for _, _, p in self.pixels(g, step) if wanted(p))

    def mean(self, g: Geometry, step: int = 2) -> tuple[float, float, float]:
        n, r, gr, b = 0, 0, 0, 0
        for _, _, p in self.pixels(g, step):
            n += 1
            r += p[0]
            gr += p[1]
            b += p[2]
        if n == 0:
            raise IndexError(f"region {g} lies outside the image")
        return r / n, gr / n, b / n

    def region_colours(self, g: Geometry, step: int = 4) -> set[tuple[int, int, int]]:
        """The distinct colours of a grid of samples inside the rectangle (clipped)."""
        colours = set()
        for y in range(max(g.y, 0), min(g.y + g.height, self.height), step):
            for x in range(max(g.x, 0), min(g.x + g.width, self.width), step):
                colours.add(self.pixel(x, y))
        return colours


def differing_fraction(a: bytes, b: bytes, tolerance: int = 8) -> float:
    """The share of pixels (three bytes each) of two equal-sized crops that differ by more
    than tolerance in some channel; 1.0 when the sizes differ."""
    if len(a) != len(b) or not a:
        return 1.0
    if a == b:
        return 0.0
    # Large crops are sampled on a stride of whole pixels (about 30000 samples): a figure
    # in hundredths is all the callers need, and plain Python is slow per byte.
    pixels = len(a) // 3
    stride = 3 * max(1, pixels // 30000)
    differ, n = 0, 0
    for i in range(0, len(a), stride):
        n += 1
        if (abs(a[i] - b[i]) > tolerance or abs(a[i + 1] - b[i + 1]) > tolerance
                or abs(a[i + 2] - b[i + 2]) > tolerance):
            differ += 1
    return differ / n


def parse_ppm(blob: bytes) -> Image:
    """Parses a binary PPM (P6, maxval 255)."""
    fields: list[bytes] = []
    pos = 0
    while len(fields) < 4:
        while pos < len(blob) and blob[pos : pos + 1].isspace():
            pos += 1
        if blob[pos : pos + 1] == b"#":
            pos = blob.index(b"\n", pos) + 1
            continue
        end = pos
        while end < len(blob) and not blob[end : end + 1].isspace():
            end += 1
        if end == pos:
            raise HarnessError("truncated PPM header")
        fields.append(blob[pos:end])
        pos = end
    magic, width, height, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if magic != b"P6" or maxval != 255:
        raise HarnessError(f"unexpected PPM: {magic!r} maxval {maxval}")
    pos += 1  # the single whitespace after maxval
    data = blob[pos : pos + width * height * 3]
    if len(data) != width * height * 3:
        raise HarnessError("truncated PPM data")
    return Image(width, height, data)


class _OutputCollector:
    """Reads a process's stdout and stderr (merged) on a thread, so that it never blocks."""

    def __init__(self, stream) -> None:
        self._lines: list[str] = []
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._run, args=(stream,), daemon=True)
        self._thread.start()

    def _run(self, stream) -> None:
        for raw in iter(stream.readline, b""):
            with self._lock:
                self._lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
        stream.close()

    def text(self) -> str:
        with self._lock:
            return "\n".join(self._lines)


class Program:
    """A process started by the session, in its own process group."""

    def __init__(self, popen: subprocess.Popen, name: str) -> None:
        self.popen = popen
        self.name = name
        self.output = _OutputCollector(popen.stdout)

    @property
    def pid(self) -> int:
        return self.popen.pid

    def running(self) -> bool:
        return self.popen.poll() is None

    def wait(self, timeout: float) -> int:
        """The exit code; raises HarnessError when the process is still running after timeout."""
        try:
            return self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"{self.name} still running after {timeout:.0f} s") from None

    def kill(self) -> None:
        if self.popen.poll() is None:
            kill_process_group(self.popen, self.name)


@dataclass
class MessageBox:
    window: int
    title: str
    text: str | None  # None when the box's text cannot be read on this platform
    geometry: Geometry


def start_x_server(argv: list[str], what: str, timeout: float,
                   failure_detail=lambda: "") -> tuple[subprocess.Popen, str]:
    """Starts an X server (argv without its display) in a session of its own on a display it
    picks itself (-displayfd), so parallel tests never collide; returns the process and the
    display (":N"). A server that ends, closes the pipe or stays silent past the timeout is
    killed and a HarnessError naming `what`, with failure_detail() (a log's end) appended."""
    read_fd, write_fd = os.pipe()
    server = subprocess.Popen([argv[0], "-displayfd", str(write_fd), *argv[1:]], pass_fds=(write_fd,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_fd)
    number = b""
    deadline = time.monotonic() + timeout
    problem = None
    try:
        while not number.endswith(b"\n") and problem is None:
            left = deadline - time.monotonic()
            if left <= 0 or server.poll() is not None:
                problem = "did not start"
            elif select.select([read_fd], [], [], left)[0]:
                chunk = os.read(read_fd, 16)
                number += chunk
                if not chunk:
                    problem = "closed its display pipe"
    finally:
        os.close(read_fd)
    if problem is not None:
        stop_process_group(server, what)
        detail = failure_detail()
        raise HarnessError(f"{what} {problem}" + (":\n" + detail if detail else ""))
    return server, ":" + number.decode().strip()


def kill_process_group(process: subprocess.Popen, what: str) -> None:
    """SIGKILL to a process started in a session of its own and to all its group (what it
    started), and a bounded wait for it."""
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        log(f"{what} (pid {process.pid}) did not die")


def stop_process_group(process: subprocess.Popen, what: str) -> None:
    """Ends a running process started in a session of its own, and its group: SIGTERM, then
    SIGKILL when it is still there after 10 s."""
    if process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait(timeout=10)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        kill_process_group(process, what)


class DisplaySession:
    """What the X and the Wayland sessions share: used as a context manager it opens the
    display, and on the way out saves a failure's screenshot and output and closes it all;
    it keeps the programs started on it and waits on the screen. A subclass gives open,
    close, screenshot and save_failure."""

    # How often wait_for_screen looks.
    poll_interval = 0.2

    def __init__(self, name: str) -> None:
        self.name = name
        self._programs: list[Program] = []

    def open(self) -> None:
        raise NotImplementedError

    def close(self) -> None:
        raise NotImplementedError

    def screenshot(self, save_as: str | Path | None = None) -> Image:
        raise NotImplementedError

    def save_failure(self, label: str) -> Path | None:
        raise NotImplementedError

    def __enter__(self):
        try:
            self.open()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, exc_type, exc, tb) -> None:
        if exc_type is not None:
            self.save_failure(exc_type.__name__)
        self.close()

    def kill_programs(self) -> None:
        for p in reversed(self._programs):
            p.kill()
        self._programs.clear()

    def wait_for_screen(self, test, what: str, timeout: float = 20.0, interval: float | None = None):
        """Takes screenshots until test(image) gives a true value and returns that value;
        raises AssertionError naming `what` when the time runs out first."""
        deadline = time.monotonic() + timeout
        while True:
            got = test(self.screenshot())
            if got:
                return got
            if time.monotonic() > deadline:
                raise AssertionError(f"no {what} within {timeout:.0f} s")
            time.sleep(self.poll_interval if interval is None else interval)


class XSession(DisplaySession):
    """An Xvfb display with the programs started on it. Use as a context manager."""

    def __init__(self, name: str, screen: str = "1024x768x24", window_manager: bool = False) -> None:
        super().__init__(name)
        self.screen = screen
        self.display: str | None = None
        self._xvfb: subprocess.Popen | None = None
        # openbox on the display (click to focus, new windows focused), as a desktop has one.
        self.window_manager = window_manager
        self._wm: subprocess.Popen | None = None
        self._wine_prefix: str | None = None
        self._wine_ready = False
        self._last: Program | None = None

    # --- lifetime ------------------------------------------------------------------------

    def open(self) -> None:
        self.start_xvfb()
        if self.window_manager:
            self.start_window_manager()

    def start_window_manager(self, timeout: float = 15.0) -> None:
        """Starts openbox with its default settings and waits until it manages the screen
        (it names itself on the root window)."""
        self._wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(), stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        deadline = time.monotonic() + timeout
        while True:
            done = self._run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)
            if done.returncode == 0 and b"window id" in done.stdout:
                log(f"openbox manages {self.display}")
                return
            if self._wm.poll() is not None or time.monotonic() > deadline:
                raise HarnessError(f"openbox did not start on {self.display} (exit {self._wm.poll()})")
            time.sleep(0.1)

    def activate(self, window: int) -> None:
        """Asks the window manager to give the window the focus, as a click on its task bar
        entry does (_NET_ACTIVE_WINDOW); waits until it has it."""
        self.xdotool("windowactivate", "--sync", str(window), timeout=10)

    def start_xvfb(self, timeout: float = 15.0) -> str:
        """Starts Xvfb on a display it picks itself, so parallel tests never collide."""
        self._xvfb, self.display = start_x_server(
            ["Xvfb", "-screen", "0", self.screen, "-nolisten", "tcp", "-noreset"], "Xvfb", timeout)
        log(f"Xvfb on {self.display} ({self.screen})")
        return self.display

    def env(self, extra: dict[str, str] | None = None) -> dict[str, str]:
        env = dict(os.environ)
        env["DISPLAY"] = self.display or ""
        env.pop("WAYLAND_DISPLAY", None)
        if self._wine_prefix:
            env.update(self._wine_env())
        if extra:
            env.update(extra)
        return env

    def kill_programs(self) -> None:
        super().kill_programs()
        self._last = None

    def close(self) -> None:
        """Kills every program, the prefix's Wine processes and Xvfb; removes the prefix."""
        self.kill_programs()
        if self._wine_prefix:
            for argv in (["wineserver", "-k"], ["wineserver", "-w"]):
                try:
                    self._run(argv, timeout=15, check=False, env=self.env())
                except HarnessError as e:
                    log(f"Wine clean-up: {e}")
            shutil.rmtree(self._wine_prefix, ignore_errors=True)
            self._wine_prefix = None
            self._wine_ready = False
        if self._wm is not None:
            stop_process_group(self._wm, "the window manager")
            self._wm = None
        if self._xvfb is not None:
            stop_process_group(self._xvfb, "the X server")
        self._xvfb = None

    # --- commands ----------------------------------------------------------------------------

    def _run(self, argv: list[str], timeout: float = COMMAND_TIMEOUT, check: bool = True,
             env: dict[str, str] | None = None, input: bytes | None = None) -> subprocess.CompletedProcess:
        try:
            done = subprocess.run(argv, env=env or self.env(), input=input, capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"{argv[0]} did not finish within {timeout:.0f} s: {argv}") from None
        if check and done.returncode != 0:
            raise HarnessError(f"{argv} failed ({done.returncode}): {done.stderr.decode(errors='replace').strip()}")
        return done

    def xdotool(self, *args: str, check: bool = True, timeout: float = COMMAND_TIMEOUT) -> str:
        return self._run(["xdotool", *args], check=check, timeout=timeout).stdout.decode(errors="replace")

    def xprop(self, *args: str) -> str:
        """xprop's answer (x11-utils, beside xwininfo); "" when it has none."""
        return self._run(["xprop", *args], check=False).stdout.decode(errors="replace")

    # --- programs ----------------------------------------------------------------------------

    def start(self, argv: list[str], cwd: str | Path, env: dict[str, str] | None = None,
              name: str | None = None) -> Program:
        popen = subprocess.Popen(
            argv, cwd=str(cwd), env=self.env(env), stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True,
        )
        program = Program(popen, name or Path(argv[0]).name)
        self._programs.append(program)
        self._last = program
        log(f"started {program.name} (pid {program.pid}) in {cwd}")
        return program

    def _wine_env(self) -> dict[str, str]:
        return {
            "WINEPREFIX": self._wine_prefix or "",
            "WINEARCH": "win64",
            # Wine's own noise off; only the message-box channel stays on: it prints each
            # box's text, which is how a test reads a box that X cannot look into.
            "WINEDEBUG": "-all,+msgbox",
            # No Mono or Gecko installer dialogs in a fresh prefix.
            "WINEDLLOVERRIDES": "mscoree=;mshtml=",
        }

    def prepare_wine(self) -> None:
        """Creates the throwaway prefix (once per session; slow the first time)."""
        if self._wine_ready:
            return
        self._wine_prefix = tempfile.mkdtemp(prefix="vitrelle-wine-", dir="/tmp")
        started = time.monotonic()
        # wineboot can give up early on a busy machine and leave a prefix without its
        # system files (every start then fails to load kernel32.dll): it is made again,
        # and a prefix that still lacks them is the harness's failure, not the test's.
        kernel = Path(self._wine_prefix) / "drive_c" / "windows" / "system32" / "kernel32.dll"
        for _ in range(3):
            self._run(["wineboot", "-i"], timeout=WINE_PREFIX_TIMEOUT, check=False)
            self._run(["wineserver", "-w"], timeout=WINE_PREFIX_TIMEOUT, check=False)
            if kernel.exists():
                break
            log(f"Wine prefix {self._wine_prefix} has no kernel32.dll after wineboot; making it again")
        else:
            raise HarnessError(f"wineboot made no usable prefix in {self._wine_prefix}")
        log(f"Wine prefix {self._wine_prefix} ready in {time.monotonic() - started:.1f} s")
        self._wine_ready = True

    def start_wine(self, exe: str | Path, cwd: str | Path, args=()) -> Program:
        self.prepare_wine()
        return self.start(["wine", str(exe), *args], cwd, name=Path(exe).name)

    # --- windows -----------------------------------------------------------------------------

    def window_name(self, window: int) -> str | None:
        done = self._run(["xdotool", "getwindowname", str(window)], check=False)
        if done.returncode != 0:
            return None
        return done.stdout.decode("utf-8", "replace").rstrip("\n")

    def windows_titled(self, title: str, visible_only: bool = True) -> list[int]:
        """Windows whose title is exactly `title`, in stacking order.

        The windows are listed with xwininfo: `xdotool search --name` does not see a title
        stored only as UTF8_STRING (SDL's message boxes do that). Each candidate's title is
        then compared in full through xdotool getwindowname."""
        tree = self._run(["xwininfo", "-root", "-tree"], check=False).stdout.decode("utf-8", "replace")
        found = []
        for m in re.finditer(r"^\s*(0x[0-9a-fA-F]+) \"(.*)\":", tree, re.MULTILINE):
            window = int(m.group(1), 16)
            if title.isascii() and title not in m.group(2):
                continue  # a cheap first filter; the exact comparison follows
            if self.window_name(window) != title:
                continue
            if visible_only and not self.is_viewable(window):
                continue
            found.append(window)
        return found

    def is_viewable(self, window: int) -> bool:
        done = self._run(["xwininfo", "-id", str(window)], check=False)
        return done.returncode == 0 and b"Map State: IsViewable" in done.stdout

    def find_window(self, title: str, timeout: float = 30.0, program: Program | None = None) -> int:
        """Waits for a visible window with exactly this title; fails early when the program has ended."""
        program = program or self._last
        deadline = time.monotonic() + timeout
        while True:
            found = self.windows_titled(title)
            if found:
                return found[0]
            if program is not None and not program.running():
                raise HarnessError(f"{program.name} ended (code {program.popen.returncode}) before a window "
                                   f"'{title}' appeared; output:\n{program.output.text()}")
            if time.monotonic() > deadline:
                raise HarnessError(f"no window '{title}' within {timeout:.0f} s; windows: {self.all_titles()}")
            time.sleep(0.25)

    def all_titles(self) -> list[str]:
        tree = self._run(["xwininfo", "-root", "-tree"], check=False).stdout.decode("utf-8", "replace")
        return re.findall(r"^\s*0x[0-9a-fA-F]+ \"(.*)\":", tree, re.MULTILINE)

    def geometry(self, window: int) -> Geometry:
        out = self._run(["xwininfo", "-id", str(window)]).stdout.decode()

        def field(label: str) -> int:
            m = re.search(rf"{label}:\s+(-?\d+)", out)
            if not m:
                raise HarnessError(f"xwininfo gave no '{label}' for {window}")
            return int(m.group(1))

        return Geometry(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                        field("Height"))

    def focus(self, window: int) -> None:
        # Set directly (XSetInputFocus), with or without a window manager.
        self.xdotool("windowfocus", "--sync", str(window), timeout=10)

    def focused_window(self) -> int | None:
        done = self._run(["xdotool", "getwindowfocus"], check=False)
        return int(done.stdout) if done.returncode == 0 and done.stdout.strip() else None

    # --- keyboard and mouse --------------------------------------------------------------
    # Keys go through XTEST to the focused window: Wine ignores the synthetic events that
    # `xdotool key --window` would send. Give a window to focus it first.

    def key(self, *keys: str, window: int | None = None, delay_ms: int = 30) -> None:
        if window is not None:
            self.focus(window)
        self.xdotool("key", "--delay", str(delay_ms), *keys)

    def key_down(self, key: str, window: int | None = None) -> None:
        if window is not None:
            self.focus(window)
        self.xdotool("keydown", key)

    def key_up(self, key: str, window: int | None = None) -> None:
        if window is not None:
            self.focus(window)
        self.xdotool("keyup", key)

    def hold_key_until_exit(self, key: str, program: Program, window: int | None = None,
                            timeout: float = 30.0) -> int:
        """Holds a key down until the program ends (a tap is not enough for a key the program
        polls once per frame: press and release are both handled before the next frame).
        Returns the exit code; the key is released whatever happens."""
        self.key_down(key, window=window)
        try:
            return program.wait(timeout)
        finally:
            self.xdotool("keyup", key, check=False)

    def mouse_move(self, x: int, y: int, sync: bool = True) -> None:
        """Moves the pointer; sync waits until X reports it moved, which a program that puts
        the cursor back at once may never let happen: pass sync=False then."""
        if sync:
            self.xdotool("mousemove", "--sync", str(x), str(y), timeout=10)
        else:
            self.xdotool("mousemove", str(x), str(y), timeout=10)

    def send_delete_window(self, window: int) -> None:
        """Asks a window to close the way a window manager does (WM_DELETE_WINDOW)."""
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

        dpy = x11.XOpenDisplay((self.display or "").encode())
        if not dpy:
            raise HarnessError(f"cannot open display {self.display}")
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

    def click(self, x: int, y: int, button: int = 1) -> None:
        self.mouse_move(x, y)
        self.xdotool("click", str(button))

    # --- pixels ------------------------------------------------------------------------------

    def screenshot(self, save_as: str | Path | None = None) -> Image:
        """The whole screen; with save_as, also written there as PNG."""
        ppm = self._run(["import", "-window", "root", "-depth", "8", "ppm:-"], timeout=30).stdout
        if save_as is not None:
            self._run(["convert", "ppm:-", str(save_as)], input=ppm, timeout=30, check=False)
        return parse_ppm(ppm)

    def settled(self, g: Geometry, timeout: float = 20.0, interval: float = 0.3) -> Image:
        """Waits until two screenshots in a row show the same pixels in the rectangle (for a
        picture that stands still once the program has caught up) and returns the last one."""
        deadline = time.monotonic() + timeout
        last = self.screenshot()
        while True:
            time.sleep(interval)
            shot = self.screenshot()
            if shot.crop(g) == last.crop(g):
                return shot
            if time.monotonic() > deadline:
                raise AssertionError(f"the picture in {g} never stood still within {timeout:.0f} s")
            last = shot

    def save_failure(self, label: str) -> Path | None:
        """A screenshot and the programs' output under build/e2e-artifacts/, named after the test."""
        if self._xvfb is None or self._xvfb.poll() is not None:
            return None
        stem = re.sub(r"[^A-Za-z0-9_.-]+", "_", f"{self.name}-{label}")
        target = artifacts_dir() / f"{stem}.png"
        try:
            self.screenshot(save_as=target)
            with open(artifacts_dir() / f"{stem}.log", "w", encoding="utf-8") as f:
                f.write(f"windows: {self.all_titles()}\n")
                for p in self._programs:
                    f.write(f"--- {p.name} (pid {p.pid}, code {p.popen.poll()})\n{p.output.text()}\n")
            log(f"failure artifacts: {target}")
            return target
        except (HarnessError, OSError) as e:
            log(f"could not save failure artifacts: {e}")
            return None

    # --- message boxes -----------------------------------------------------------------------

    def find_message_box(self, title: str, timeout: float = 30.0, program: Program | None = None) -> MessageBox:
        """Waits for a box with exactly this title; its text is read from Wine's message-box trace."""
        program = program or self._last
        window = self.find_window(title, timeout, program)
        text = None
        if program is not None and self._wine_prefix is not None:
            text = self._wine_box_text(program, timeout=5.0)
        return MessageBox(window, title, text, self.geometry(window))

    @staticmethod
    def _wine_box_text(program: Program, timeout: float) -> str | None:
        # The box's dialog is set up before it maps, so its trace line is normally there already.
        deadline = time.monotonic() + timeout
        while True:
            texts = re.findall(r'trace:msgbox:MSGBOX_OnInit L"(.*)"', program.output.text())
            if texts:
                return _unescape_wine(texts[-1])
            if time.monotonic() > deadline:
                return None
            time.sleep(0.1)

    def dismiss_message_box(self, box: MessageBox, how: str = "return", timeout: float = 10.0) -> None:
        """Closes the box like a user: Return on the focused box, or a click on its OK button."""
        if how == "return":
            self.key("Return", window=box.window)
        elif how == "click":
            # The only button, OK, sits centred in the bottom strip of the box.
            g = box.geometry
            self.click(g.x + g.width // 2, g.y + g.height - 20)
        else:
            raise ValueError(how)
        deadline = time.monotonic() + timeout
        while box.window in self.windows_titled(box.title):
            if time.monotonic() > deadline:
                raise HarnessError(f"message box '{box.title}' still open after {how}")
            time.sleep(0.2)

    def no_window_titled(self, title: str, during: float) -> bool:
        """True when no window with this title shows up for `during` seconds."""
        deadline = time.monotonic() + during
        while time.monotonic() < deadline:
            if self.windows_titled(title):
                return False
            time.sleep(0.25)
        return True


def _unescape_wine(s: str) -> str:
    """Undoes the escaping of Wine's debugstr_w: \\n, \\r, \\t, \\\\, \\" and \\xNNNN."""
    out = []
    i = 0
    while i < len(s):
        c = s[i]
        if c == "\\" and i + 1 < len(s):
            n = s[i + 1]
            simple = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"'}
            if n in simple:
                out.append(simple[n])
                i += 2
                continue
            m = re.match(r"x([0-9a-fA-F]{2,4})", s[i + 1 :])
            if m:
                out.append(chr(int(m.group(1), 16)))
                i += 1 + len(m.group(0))
                continue
        out.append(c)
        i += 1
    return "".join(out)


# --- data directories ------------------------------------------------------------------------

# The smallest valid model: three vertices, one face, three texture coordinates, one
# texture face.
MINIMAL_MODEL = "3 1  0 0 0  1 0 0  0 1 0  0 1 2  3  0 0 1 0 0 1  1  0 1 2  0 0 1 0 0 1 0 0 1\n"
START_MODELS = ("teaport.txt", "plant.txt", "box.txt")
# Every model file the program can ask for: the three above and those of the digit keys.
ALL_MODELS = START_MODELS + ("sprite.txt", "sphere.txt", "zvesa.txt", "torus_knot.txt", "aka.txt", "aug.txt",
                             "contr.txt", "butterfly.txt")

_data_dirs: list[Path] = []

# Stands for config= in make_data_dir: keep the config.ini that build/run ships.
SHIPPED = "<the shipped config.ini>"


@atexit.register
def _remove_data_dirs() -> None:
    for d in _data_dirs:
        shutil.rmtree(d, ignore_errors=True)


def make_data_dir(config: str | None, models: tuple[str, ...] = START_MODELS,
                  use_built_assets: bool = True) -> Path:
    """A throwaway run directory: a copy of the built assets (build/run) when there are any,
    config.ini as given (None: no config.ini; SHIPPED: the one build/run has), and exactly
    the listed models (a model that build/run does not have is the smallest valid one)."""
    root = Path(tempfile.mkdtemp(prefix="vitrelle-e2e-", dir="/tmp"))
    _data_dirs.append(root)
    run = build_dir() / "run"
    if use_built_assets and (run / "model").is_dir():
        shutil.copytree(run, root, dirs_exist_ok=True)
    (root / "model").mkdir(exist_ok=True)
    (root / "bmp").mkdir(exist_ok=True)
    present = {p.name for p in (root / "model").iterdir()}
    for name in present - set(models):
        (root / "model" / name).unlink()
    for name in models:
        if name not in present:
            (root / "model" / name).write_text(MINIMAL_MODEL)
    cfg = root / "config.ini"
    if config is SHIPPED:
        if not cfg.exists():
            raise HarnessError(f"{run} ships no config.ini")
        return root
    if cfg.exists():
        cfg.unlink()
    if config is not None:
        cfg.write_text(config.replace("\n", "\r\n"))
    return root


def windowed_config(width: int = 640, height: int = 480, left: int = 0, top: int = 0) -> str:
    return f"[MAIN]\nfulscreen=0\nwidth={width}\nheight={height}\nleft={left}\ntop={top}\n"


def windows_exe() -> Path:
    env = os.environ.get("VITRELLE_WINDOWS_EXE")  # another cross build than build-windows/
    return Path(env) if env else source_dir() / "build-windows" / "vitrelle.exe"


def windows_exe_not_run(*commands: str) -> int | None:
    """EXIT_NOT_RUN, after saying why, when the exe is not built or a command is missing;
    None when a Windows test can run."""
    exe = windows_exe()
    if not exe.is_file():
        print(f"NOT RUN: {exe} does not exist; build it with\n"
              f"  cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake\n"
              f"  cmake --build build-windows", flush=True)
        return EXIT_NOT_RUN
    missing = require_commands(*commands)
    if missing:
        print(f"NOT RUN: missing commands: {', '.join(missing)}", flush=True)
        return EXIT_NOT_RUN
    return None


def linux_exe() -> Path:
    return build_dir() / "vitrelle"


# --- a tiny test runner ---------------------------------------------------------------------


def run_cases(session: XSession, cases, overall_timeout: float = 540.0) -> int:
    """Runs (name, function) pairs in order on one session; each function takes the session.
    A failing case leaves a screenshot and the programs' output in build/e2e-artifacts/;
    every case's programs are killed before the next one starts. The whole run is bounded:
    when the time is up the running case fails and the rest are not started. Returns the exit
    status (0 when all passed)."""
    expired = False

    def on_alarm(signum, frame):
        nonlocal expired
        expired = True
        raise HarnessError(f"test script exceeded {overall_timeout:.0f} s")

    # VITRELLE_E2E_FILTER=text runs only the cases whose name contains it (while debugging).
    only = os.environ.get("VITRELLE_E2E_FILTER")
    if only:
        cases = [(name, fn) for name, fn in cases if only in name]
    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(int(overall_timeout))
    failed = []
    try:
        for name, fn in cases:
            if expired:
                failed.append(name)
                print(f"FAIL {name}: not started, out of time", flush=True)
                continue
            started = time.monotonic()
            try:
                fn(session)
                print(f"PASS {name} ({time.monotonic() - started:.1f} s)", flush=True)
            except Exception as e:  # noqa: BLE001 - every failure is reported the same way
                failed.append(name)
                print(f"FAIL {name}: {type(e).__name__}: {e}", flush=True)
                session.save_failure(name)
            finally:
                session.kill_programs()
    finally:
        signal.alarm(0)
    print(f"{len(cases) - len(failed)} passed, {len(failed)} failed", flush=True)
    return 1 if failed else 0
