"""End to end: what the Windows exe's clips rest on, run under Wine through the clip probe
(tests/clip_probe): the cross-built openh264 encodes frames that ffprobe decodes as H.264
of the right profile, size and count, and a clip's file lands in the Videos known folder as
the pictures do: the folder made when missing, " (2)" when the name is taken, nothing
replaced, nothing of its own left behind, and a folder that may not be written reported as
such. Wine's user folders are links into $HOME, so the test gives Wine a home of its own.
"""

from __future__ import annotations

import glob
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written next to the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import xharness as xh  # noqa: E402

NAME = "Vitrelle 2027-01-02 03.04.05"


def probe_exe() -> Path:
    return xh.windows_exe().parent / "tests" / "clip_probe" / "windows_clip_probe.exe"


def windows_path(path) -> str:
    return "Z:" + str(path).replace("/", "\\")


def probe(session: xh.XSession, *args: str) -> str:
    session.prepare_wine()
    done = subprocess.run(["wine", str(probe_exe()), *args], env=session.env(), cwd="/tmp",
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
    out = done.stdout.decode(errors="replace").replace("\r", "")
    if done.returncode != 0:
        raise AssertionError(f"probe {args}: exit {done.returncode}: {out}{done.stderr.decode(errors='replace')}")
    return out


# (width, height, frames): the usual window, and a size that is no multiple of the
# encoder's 16-pixel blocks (its crop must come out right).
ENCODES = [(1024, 768, 60), (642, 482, 31)]


def case_encodes(session: xh.XSession) -> None:
    work = Path(tempfile.mkdtemp(prefix="vitrelle-clip-probe-"))
    try:
        for width, height, frames in ENCODES:
            stream = work / f"{width}x{height}.h264"
            xh.log(probe(session, "encode", str(width), str(height), str(frames), windows_path(stream)).strip())
            done = subprocess.run(
                ["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                 "stream=codec_name,profile,width,height,pix_fmt,nb_read_frames", "-of", "default=nw=1", str(stream)],
                capture_output=True, timeout=120, check=True)
            got = dict(line.split("=", 1) for line in done.stdout.decode().split())
            wanted = {"codec_name": "h264", "profile": "Main", "width": str(width), "height": str(height),
                      "pix_fmt": "yuv420p", "nb_read_frames": str(frames)}
            if got != wanted:
                raise AssertionError(f"{width}x{height}: {got}, wanted {wanted}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def videos_folder(session: xh.XSession) -> Path:
    session.prepare_wine()
    prefix = Path(session.env()["WINEPREFIX"])
    # The user's own, not the shared one of "Public".
    users = [Path(p) for p in glob.glob(str(prefix / "drive_c" / "users" / "*"))
             if Path(p).name != "Public" and (Path(p) / "Desktop").exists()]
    if not users:
        raise AssertionError(f"the Wine prefix has no user under {prefix}/drive_c/users")
    return users[0] / "Videos"


def placed(out: str) -> list[str]:
    return [line[len("placed "):] for line in out.splitlines() if line.startswith("placed ")]


def case_videos_folder(session: xh.XSession) -> None:
    folder = videos_folder(session)
    # Missing: the link Wine made is gone, and the first clip makes the folder.
    if folder.is_symlink() or folder.is_file():
        folder.unlink()
    elif folder.exists():
        shutil.rmtree(folder)
    first = placed(probe(session, "place", "", "1"))
    if first != [f"{NAME}.mp4"] or not folder.is_dir():
        raise AssertionError(f"into a missing Videos folder: placed {first}, folder there: {folder.is_dir()}")
    # Wine makes it a link to the home folder, which holds Wine's own files too.
    real = folder.resolve()
    theirs = {p.name for p in real.iterdir()} - {f"{NAME}.mp4"}
    kept = (real / f"{NAME}.mp4").read_bytes()
    more = placed(probe(session, "place", "", "2"))
    if more != [f"{NAME} (2).mp4", f"{NAME} (3).mp4"]:
        raise AssertionError(f"with the name taken: placed {more}")
    if (real / f"{NAME}.mp4").read_bytes() != kept:
        raise AssertionError("the first clip's file was replaced")
    names = sorted(p.name for p in real.iterdir() if p.name not in theirs)
    if names != sorted([f"{NAME}.mp4", f"{NAME} (2).mp4", f"{NAME} (3).mp4"]):
        raise AssertionError(f"the Videos folder holds {names}")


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


def case_unwritable(session: xh.XSession) -> None:
    root = Path(tempfile.mkdtemp(prefix="vitrelle-clip-locked-"))
    folder = root / "Videos"
    try:
        folder.mkdir()
        (folder / "kept.mp4").write_bytes(b"kept")
        lock(folder)
        out = probe(session, "place", windows_path(folder), "1")
        if "failed 5 no-permission" not in out:
            raise AssertionError(f"into a folder that may not be written: {out!r}")
        names = sorted(p.name for p in folder.iterdir())
        if names != ["kept.mp4"]:
            raise AssertionError(f"the folder holds {names}")
    finally:
        unlock(folder)
        shutil.rmtree(root, ignore_errors=True)


CASES = [
    ("openh264 under Wine: the frames decode as H.264 Main, yuv420p, of their size and count", case_encodes),
    ("the Videos known folder: made when missing, (2) and (3), nothing replaced or left", case_videos_folder),
    ("a folder that may not be written: no permission, nothing written", case_unwritable),
]


def main() -> int:
    not_run = xh.windows_exe_not_run("Xvfb", "wine", "wineboot", "wineserver", "ffprobe")
    if not_run is not None:
        return not_run
    if not probe_exe().is_file():
        print(f"FAIL: {probe_exe()} does not exist (it is built with the Windows tree)", flush=True)
        return 1
    home = tempfile.mkdtemp(prefix="vitrelle-clip-home-")
    os.environ["HOME"] = home
    try:
        with xh.XSession("windows_clip") as session:
            return xh.run_cases(session, CASES)
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
