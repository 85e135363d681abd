"""F12, a picture of the view: the Linux program on Xvfb and the Windows exe under Wine on
the same Xvfb save what the window shows, without the HUD's text, as a PNG in the user's
pictures folder, equal (within the frame tolerance) to `vitrelle-shot --no-hud` at the same
state, at the start view and with the hologram on.

Linux: the folder comes from a user-dirs.dirs of the test's own ($XDG_CONFIG_HOME); the
names of the coming seconds are taken beforehand, so the picture takes " (2)" and the files
there keep their bytes; the same again with link() and the no-replace rename failing as on
a FAT or FUSE stick (tests/tools/no_hard_links.cpp preloaded). A folder that cannot be written: the HUD's line comes, nothing is
left in the folder, and the frames go on (H still turns the view into the hologram).
Windows: the Pictures known folder of the throwaway Wine prefix.

A failing case leaves screenshots and pictures under build/e2e-artifacts/.
VITRELLE_PICTURE_ONLY=linux or =windows runs one program.
"""

from __future__ import annotations

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import test_parity as tp  # noqa: E402
import xharness as xh  # noqa: E402

SIZE = (640, 480)
# The picture's line: yellow, 10 pixels in, in the row under the key help (baseline 40
# from the top), while the help is hidden.
YELLOW = (255, 255, 0)


def picture_line(run: tp.Run) -> xh.Geometry:
    return xh.Geometry(run.geometry.x + 10, run.geometry.y + 28, 400, 16)


def shows_line(session: xh.XSession, run: tp.Run) -> bool:
    return session.screenshot().count(picture_line(run), lambda p: p == YELLOW) > 0


def png_image(path: Path) -> xh.Image:
    ppm = subprocess.run(["convert", str(path), "ppm:-"], capture_output=True, timeout=30, check=True).stdout
    return xh.parse_ppm(ppm)


def wait_for_new_file(folder: Path, before: set[str], timeout: float = 20.0) -> Path:
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        names = {p.name for p in folder.glob("Vitrelle *.png")} if folder.is_dir() else set()
        new = sorted(names - before)
        if new:
            path = folder / new[0]
            # Placed whole: a picture under its name is complete at once.
            return path
        time.sleep(0.1)
    raise AssertionError(f"no new picture in {folder} within {timeout:.0f} s")


def check_picture(run: tp.Run, path: Path, state: tp.State, label: str) -> None:
    got = png_image(path)
    shot = run.data / "no-hud.png"
    args = [*state.shot_args(SIZE), "--no-hud", "--out", str(shot)]
    done = subprocess.run([str(tp.shot_exe()), *args], cwd=run.data, capture_output=True, timeout=60)
    if done.returncode != 0:
        raise xh.HarnessError(f"vitrelle-shot failed: {done.stderr.decode(errors='replace')}")
    want = png_image(shot)
    whole = xh.Geometry(0, 0, SIZE[0], SIZE[1])
    if (got.width, got.height) != SIZE:
        raise AssertionError(f"{label}: the picture is {got.width}x{got.height}, the window {SIZE[0]}x{SIZE[1]}")
    share = tp.differing(got.crop(whole), want.crop(whole))
    if share > tp.PIXEL_SHARE:
        arts = xh.artifacts_dir()
        stem = f"picture-{tp.slug(label)}"
        shutil.copy(path, arts / f"{stem}-saved.png")
        shutil.copy(shot, arts / f"{stem}-reference.png")
        raise AssertionError(f"{label}: {share:.2%} of the picture differs from vitrelle-shot {' '.join(args)}")
    xh.log(f"{label}: {path.name}, {share:.3%} off the reference")


def start(session: xh.XSession, program: tp.Program, env: dict[str, str] | None = None) -> tp.Run:
    run = tp.Run(session, program, tp.Case("picture", None, size=SIZE))
    if env is not None:
        w, h = SIZE
        tp.place_pointer(session, w // 2, h // 2)
        run.process = session.start([str(xh.linux_exe())], run.data, env=env)
        run.window = session.find_window(tp.CAPTION, timeout=program.start_timeout, program=run.process)
        run.geometry = session.geometry(run.window)
        tp.wait_for_first_frame(session, run.geometry.x, run.geometry.y, program.start_timeout)
    else:
        run.start()
    return run


def f12(run: tp.Run) -> None:
    run.key("F12")


def both_views(session: xh.XSession, run: tp.Run, folder: Path, label: str) -> list[Path]:
    """F12 at the start view, then H and F12 with the hologram on; the two pictures."""
    saved = []
    for state, keys in ((tp.START, ()), (tp.State(hologram=True), ("h",))):
        if keys:
            run.key(*keys)
            run.expect(state, f"{label}: the hologram before F12")
        before = {p.name for p in folder.glob("Vitrelle *.png")} if folder.is_dir() else set()
        f12(run)
        path = wait_for_new_file(folder, before)
        check_picture(run, path, state, f"{label}, {'hologram' if state.hologram else 'start view'}")
        session.wait_for_screen(lambda s: s if s.count(picture_line(run), lambda p: p == YELLOW) else None,
                                f"{label}: the HUD's line on the picture", timeout=10.0)
        saved.append(path)
    return saved


def linux_home(root: Path, pictures: str) -> dict[str, str]:
    (root / "cfg").mkdir(parents=True, exist_ok=True)
    (root / "cfg" / "user-dirs.dirs").write_text(f'XDG_PICTURES_DIR="{pictures}"\n')
    return {"HOME": str(root / "home"), "XDG_CONFIG_HOME": str(root / "cfg")}


def linux_saves(session: xh.XSession, label: str, extra_env: dict[str, str]) -> None:
    root = Path(tempfile.mkdtemp(prefix="vitrelle-picture-"))
    try:
        (root / "home").mkdir()
        env = {**linux_home(root, "$HOME/Shots/Vitrelle"), **extra_env}
        folder = root / "home" / "Shots" / "Vitrelle"
        run = start(session, tp.Linux(), env)
        # Every name of the next minute is taken: the pictures take " (2)" and these keep
        # their bytes.
        folder.mkdir(parents=True)
        now = time.time()
        theirs = {}
        for s in range(60):
            name = time.strftime("Vitrelle %Y-%m-%d %H.%M.%S.png", time.localtime(now + s))
            (folder / name).write_bytes(b"theirs " + name.encode())
            theirs[name] = b"theirs " + name.encode()
        saved = both_views(session, run, folder, label)
        for path in saved:
            if not path.name.endswith(" (2).png"):
                raise AssertionError(f"the picture took {path.name!r}, where the plain name was taken")
        for name, data in theirs.items():
            if (folder / name).read_bytes() != data:
                raise AssertionError(f"{name} was replaced")
        leftovers = [p.name for p in folder.iterdir() if not p.name.startswith("Vitrelle ")]
        if leftovers:
            raise AssertionError(f"left in the folder: {leftovers}")
        run.finish()
    finally:
        shutil.rmtree(root, ignore_errors=True)


def case_linux_saves(session: xh.XSession) -> None:
    linux_saves(session, "linux", {})


def case_linux_no_hard_links(session: xh.XSession) -> None:
    """A pictures folder on a file system with neither hard links nor a rename that
    refuses to replace (preloaded): the names are taken by exclusive creates."""
    shim = xh.build_dir() / "tests" / "libno_hard_links.so"
    if not shim.is_file():
        raise xh.HarnessError(f"{shim} is not built")
    linux_saves(session, "linux, no hard links", {"LD_PRELOAD": str(shim)})


def case_linux_burst(session: xh.XSession) -> None:
    """F12 pressed five times 30 ms apart: five pictures, each the start view."""
    root = Path(tempfile.mkdtemp(prefix="vitrelle-picture-"))
    try:
        (root / "home").mkdir()
        folder = root / "home" / "Pictures"
        run = start(session, tp.Linux(), linux_home(root, "$HOME/Pictures"))
        run.key(*["F12"] * 5, delay_ms=30)
        deadline = time.monotonic() + 30
        while len(list(folder.glob("Vitrelle *.png")) if folder.is_dir() else []) < 5:
            if time.monotonic() > deadline:
                got = sorted(p.name for p in folder.glob("*")) if folder.is_dir() else []
                raise AssertionError(f"five releases of F12 gave {got}")
            time.sleep(0.1)
        # No sixth comes later: the line of the last save shows once every save has ended.
        session.wait_for_screen(lambda s: s if s.count(picture_line(run), lambda p: p == YELLOW) else None,
                                "the HUD's line after the burst", timeout=10.0)
        pictures = sorted(folder.glob("Vitrelle *.png"))
        if len(pictures) != 5:
            raise AssertionError(f"five releases of F12 gave {[p.name for p in pictures]}")
        for i, path in enumerate(pictures):
            check_picture(run, path, tp.START, f"linux, burst picture {i + 1}")
        run.finish()
    finally:
        shutil.rmtree(root, ignore_errors=True)


def lock(folder: Path) -> None:
    if os.geteuid() == 0:
        subprocess.run(["chattr", "+i", str(folder)], check=True, timeout=10)
    else:
        folder.chmod(0o555)


def unlock(folder: Path) -> None:
    if os.geteuid() == 0:
        subprocess.run(["chattr", "-i", str(folder)], check=False, timeout=10)
    else:
        folder.chmod(0o755)


def case_linux_unwritable(session: xh.XSession) -> None:
    root = Path(tempfile.mkdtemp(prefix="vitrelle-picture-"))
    folder = root / "home" / "Pictures"
    try:
        folder.mkdir(parents=True)
        (folder / "kept.png").write_bytes(b"kept")
        lock(folder)
        run = start(session, tp.Linux(), {"HOME": str(root / "home"), "XDG_CONFIG_HOME": str(root / "cfg")})
        f12(run)
        session.wait_for_screen(lambda s: s if s.count(picture_line(run), lambda p: p == YELLOW) else None,
                                "the HUD's line on the failed save", timeout=15.0)
        names = sorted(p.name for p in folder.iterdir())
        if names != ["kept.png"]:
            raise AssertionError(f"the folder holds {names}")
        # The frames go on.
        run.key("h")
        run.expect(tp.State(hologram=True), "H after the failed save")
        run.finish()
    finally:
        unlock(folder)
        shutil.rmtree(root, ignore_errors=True)


def case_windows_saves(session: xh.XSession) -> None:
    session.prepare_wine()
    prefix = Path(session.env()["WINEPREFIX"])
    run = start(session, tp.Windows())
    # The user's own, not the shared one of "Public".
    folders = [Path(p) for p in glob.glob(str(prefix / "drive_c" / "users" / "*" / "Pictures"))
               if Path(p).parent.name != "Public"]
    if not folders:
        raise AssertionError(f"the Wine prefix has no Pictures folder under {prefix}/drive_c/users")
    folder = folders[0]
    saved = both_views(session, run, folder, "windows")
    try:
        run.finish()
    finally:
        for path in saved:  # the folder may be a link to a real one
            path.unlink(missing_ok=True)


def main() -> int:
    missing = xh.require_commands("Xvfb", "xdotool", "xwininfo", "import", "convert")
    if missing:
        print(f"FAIL: missing commands: {', '.join(missing)}", flush=True)
        return 1
    only = os.environ.get("VITRELLE_PICTURE_ONLY")
    cases = []
    if only in (None, "linux"):
        cases += [("linux: F12 saves the view, never over a file", case_linux_saves),
                  ("linux: the same without hard links", case_linux_no_hard_links),
                  ("linux: a folder that cannot be written", case_linux_unwritable),
                  ("linux: five presses 30 ms apart, five pictures", case_linux_burst)]
    if only in (None, "windows"):
        if not xh.windows_exe().is_file():
            print(f"FAIL: {xh.windows_exe()} does not exist", flush=True)
            return 1
        cases.append(("windows: F12 saves the view", case_windows_saves))
    with xh.XSession("picture", screen=f"{tp.SCREEN[0]}x{tp.SCREEN[1]}x24") as session:
        return xh.run_cases(session, cases, overall_timeout=540.0)


if __name__ == "__main__":
    sys.exit(main())
