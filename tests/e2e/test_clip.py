"""Clips of the view, the Linux program on Xvfb: F9 with the hologram on records one whole
turntable cycle into an MP4 in the user's Videos folder; ffprobe and ffmpeg (test tools
only) read it back: H.264 (Main or High profile), yuv420p, the window's size, 30 frames a
second, 240 frames, the index (moov) before the media (mdat); frames 0, 60, 120 and 180
each against `vitrelle-shot --turntable k/30 --hologram --no-hud` with a PSNR of at least
35 dB; the camera is handed back where the user had it. Shift+F9 held for about two
seconds gives about 60 frames and shows the red mark meanwhile. The names of the coming
seconds are taken beforehand, so the clip takes " (2)" and those files keep their bytes. A
folder that cannot be written: the HUD's line, nothing in the folder, the frames go on.
Escape during a clip: the program ends and leaves nothing in the folder. The Windows exe
under Wine: F9 with the hologram on, the clip in the Videos known folder, the same checks
and frames.

The folder comes from a user-dirs.dirs of each case's own ($XDG_CONFIG_HOME). A failing
case leaves screenshots and clips under build/e2e-artifacts/.
"""

from __future__ import annotations

import glob
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import test_parity as tp  # noqa: E402
import test_picture as pic  # noqa: E402
import xharness as xh  # noqa: E402

SIZE = pic.SIZE
HOLOGRAM = tp.State(hologram=True)
MIN_PSNR = 35.0
# The HUD's line about the clip's save, yellow, 10 pixels in, baseline 40 from the top
# while the help is hidden; the red mark stands in the same row while a clip records.
YELLOW = (255, 255, 0)
RED = (255, 0, 0)


def status_row(run: tp.Run) -> xh.Geometry:
    return xh.Geometry(run.geometry.x + 10, run.geometry.y + 28, 400, 16)


def row_shows(session: xh.XSession, run: tp.Run, colour: tuple[int, int, int]) -> bool:
    return session.screenshot().count(status_row(run), lambda p: p == colour) > 0


def wait_for_row(session: xh.XSession, run: tp.Run, colour: tuple[int, int, int], what: str,
                 timeout: float = 20.0) -> None:
    session.wait_for_screen(lambda s: s if s.count(status_row(run), lambda p: p == colour) else None,
                            what, timeout=timeout)


def home_with_videos(root: Path, videos: str) -> dict[str, str]:
    (root / "home").mkdir(parents=True, exist_ok=True)
    (root / "cfg").mkdir(parents=True, exist_ok=True)
    (root / "cfg" / "user-dirs.dirs").write_text(f'XDG_VIDEOS_DIR="{videos}"\n')
    return {"HOME": str(root / "home"), "XDG_CONFIG_HOME": str(root / "cfg")}


def clips_in(folder: Path) -> set[str]:
    return {p.name for p in folder.glob("Vitrelle *.mp4")} if folder.is_dir() else set()


def wait_for_new_clip(folder: Path, before: set[str], timeout: float) -> Path:
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        new = sorted(clips_in(folder) - before)
        if new:
            return folder / new[0]  # placed whole: complete under its name at once
        time.sleep(0.1)
    raise AssertionError(f"no new clip in {folder} within {timeout:.0f} s")


def top_boxes(path: Path) -> list[str]:
    """The types of the file's top-level boxes, in order."""
    data = path.read_bytes()
    types, at = [], 0
    while at + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if size == 1:
            size = struct.unpack(">Q", data[at + 8:at + 16])[0]
        types.append(kind.decode("latin-1"))
        if size < 8:
            break
        at += size
    return types


def probe(path: Path) -> dict:
    done = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                           "-show_entries", "stream=codec_name,profile,pix_fmt,width,height,r_frame_rate,"
                           "avg_frame_rate,nb_read_frames,bit_rate", "-of", "json", str(path)],
                          capture_output=True, timeout=120)
    if done.returncode != 0:
        raise AssertionError(f"ffprobe cannot read {path.name}: {done.stderr.decode(errors='replace')}")
    return json.loads(done.stdout)["streams"][0]


def decoded_frame(path: Path, n: int) -> xh.Image:
    done = subprocess.run(["ffmpeg", "-v", "error", "-i", str(path), "-vf", f"select=eq(n\\,{n})", "-frames:v", "1",
                           "-f", "image2pipe", "-vcodec", "ppm", "-"], capture_output=True, timeout=120)
    if done.returncode != 0 or not done.stdout:
        raise AssertionError(f"ffmpeg cannot decode frame {n}: {done.stderr.decode(errors='replace')}")
    return xh.parse_ppm(done.stdout)


def reference(run: tp.Run, n: int) -> xh.Image:
    out = run.data / f"turntable-{n}.png"
    args = ["--size", f"{SIZE[0]}x{SIZE[1]}", "--turntable", f"{n}/30", "--hologram", "--no-hud", "--out", str(out)]
    done = subprocess.run([str(tp.shot_exe()), *args], cwd=run.data, capture_output=True, timeout=60)
    if done.returncode != 0:
        raise xh.HarnessError(f"vitrelle-shot failed: {done.stderr.decode(errors='replace')}")
    return pic.png_image(out)


def psnr(a: xh.Image, b: xh.Image) -> float:
    whole = xh.Geometry(0, 0, a.width, a.height)
    x, y = a.crop(whole), b.crop(whole)
    err = sum((p - q) * (p - q) for p, q in zip(x, y)) / len(x)
    return math.inf if err == 0 else 10 * math.log10(255 * 255 / err)


def keep(path: Path, label: str) -> None:
    shutil.copy(path, xh.artifacts_dir() / f"clip-{tp.slug(label)}.mp4")


def check_format(path: Path, frames: int | None) -> dict:
    boxes = top_boxes(path)
    if "moov" not in boxes or "mdat" not in boxes or boxes.index("moov") > boxes.index("mdat"):
        raise AssertionError(f"{path.name}: the boxes are {boxes}, the index should come before the media")
    info = probe(path)
    want = {"codec_name": "h264", "pix_fmt": "yuv420p", "width": SIZE[0], "height": SIZE[1],
            "r_frame_rate": "30/1", "avg_frame_rate": "30/1"}
    got = {k: info.get(k) for k in want}
    if frames is not None:
        want["nb_read_frames"] = str(frames)
        got["nb_read_frames"] = info.get("nb_read_frames")
    if got != want or info.get("profile") not in ("Main", "High"):
        raise AssertionError(f"{path.name}: {info}, wanted {want} and the Main or High profile")
    return info


def check_turntable_clip(run, path: Path, label: str) -> None:
    """The file of an F9 clip at SIZE with the hologram on: its format, 240 frames, and
    frames 0, 60, 120 and 180 against the turntable's views at their times."""
    try:
        info = check_format(path, 240)
        for n in (0, 60, 120, 180):
            got, want = decoded_frame(path, n), reference(run, n)
            value = psnr(got, want)
            xh.log(f"{label}, frame {n}: {value:.1f} dB against vitrelle-shot --turntable {n}/30")
            if value < MIN_PSNR:
                shutil.copy(run.data / f"turntable-{n}.png", xh.artifacts_dir() / f"clip-reference-{n}.png")
                raise AssertionError(f"{label}: frame {n} of the clip is {value:.1f} dB from the reference")
        xh.log(f"{label}: {path.name}, {info.get('profile')}, {int(info.get('bit_rate', 0)) / 1e6:.2f} Mbit/s")
    except AssertionError:
        keep(path, label)
        raise


def start(session: xh.XSession, env: dict[str, str]) -> tp.Run:
    return pic.start(session, tp.Linux(), env)


def case_turntable_clip(session: xh.XSession) -> None:
    root = Path(tempfile.mkdtemp(prefix="vitrelle-clip-"))
    try:
        env = home_with_videos(root, "$HOME/Clips/Vitrelle")
        folder = root / "home" / "Clips" / "Vitrelle"
        run = start(session, env)
        run.key("h")
        run.expect(HOLOGRAM, "the hologram before F9")
        # Every name of the next two minutes is taken: the clip takes " (2)".
        folder.mkdir(parents=True)
        now = time.time()
        theirs = {}
        for s in range(120):
            name = time.strftime("Vitrelle %Y-%m-%d %H.%M.%S.mp4", time.localtime(now + s))
            theirs[name] = b"theirs " + name.encode()
            (folder / name).write_bytes(theirs[name])
        before = clips_in(folder)
        run.key("F9")
        # 240 frames at 30 a second, then the writing.
        path = wait_for_new_clip(folder, before, timeout=60.0)
        wait_for_row(session, run, YELLOW, "the HUD's line on the saved clip")
        if not path.name.endswith(" (2).mp4"):
            raise AssertionError(f"the clip took {path.name!r}, where the plain name was taken")
        check_turntable_clip(run, path, "x11")
        for name, data in theirs.items():
            if (folder / name).read_bytes() != data:
                raise AssertionError(f"{name} was replaced")
        leftovers = [p.name for p in folder.iterdir() if not p.name.startswith("Vitrelle ")]
        if leftovers:
            raise AssertionError(f"left in the folder: {leftovers}")
        # The camera is the user's again, where it was before F9.
        run.expect(HOLOGRAM, "the view after the clip")
        run.finish()
    finally:
        shutil.rmtree(root, ignore_errors=True)


def case_windows_turntable_clip(session: xh.XSession) -> None:
    """The exe under Wine: F9 with the hologram on, the clip in the prefix's Videos known
    folder, the same file checks and frames as the Linux program's."""
    session.prepare_wine()
    prefix = Path(session.env()["WINEPREFIX"])
    run = pic.start(session, tp.Windows())
    # The user's own, not the shared one of "Public"; the program makes it when missing.
    users = [Path(p) for p in glob.glob(str(prefix / "drive_c" / "users" / "*"))
             if Path(p).name != "Public" and Path(p).is_dir()]
    if not users:
        raise AssertionError(f"the Wine prefix has no user's folder under {prefix}/drive_c/users")
    folder = users[0] / "Videos"
    before = clips_in(folder)
    path = None
    try:
        run.key("h")
        run.expect(HOLOGRAM, "windows: the hologram before F9")
        run.key("F9")
        path = wait_for_new_clip(folder, before, timeout=240.0)
        wait_for_row(session, run, YELLOW, "windows: the HUD's line on the saved clip", timeout=60.0)
        check_turntable_clip(run, path, "windows")
        run.expect(HOLOGRAM, "windows: the view after the clip")
        run.finish()
    finally:
        if path is not None:  # the folder may be a link to a real one
            path.unlink(missing_ok=True)


def case_recorded_clip(session: xh.XSession) -> None:
    root = Path(tempfile.mkdtemp(prefix="vitrelle-clip-"))
    try:
        env = home_with_videos(root, "$HOME/Videos")
        folder = root / "home" / "Videos"
        run = start(session, env)
        run.key("shift+F9")
        wait_for_row(session, run, RED, "the red mark while recording", timeout=10.0)
        started = time.monotonic()
        # What is measured here is the clip's length: two seconds of the user's own time.
        time.sleep(2.0 - (time.monotonic() - started))
        run.key("shift+F9")
        path = wait_for_new_clip(folder, set(), timeout=30.0)
        try:
            info = check_format(path, None)
            frames = int(info["nb_read_frames"])
            xh.log(f"about two seconds recorded: {frames} frames")
            # At most 30 frames a second of the time it ran (a little more than the two
            # seconds: the keys' way there and back); fewer where a busy machine draws
            # fewer, since every frame drawn is one frame of the clip.
            if not 30 <= frames <= 80:
                raise AssertionError(f"about two seconds gave {frames} frames, not about 60")
        except AssertionError:
            keep(path, "recorded")
            raise
        if row_shows(session, run, RED):
            raise AssertionError("the red mark stays after the recording ended")
        run.finish()
    finally:
        shutil.rmtree(root, ignore_errors=True)


def case_unwritable(session: xh.XSession) -> None:
    root = Path(tempfile.mkdtemp(prefix="vitrelle-clip-"))
    folder = root / "home" / "Videos"
    try:
        folder.mkdir(parents=True)
        (folder / "kept.mp4").write_bytes(b"kept")
        pic.lock(folder)
        run = start(session, {"HOME": str(root / "home"), "XDG_CONFIG_HOME": str(root / "cfg")})
        run.key("shift+F9")
        wait_for_row(session, run, RED, "the red mark while recording", timeout=10.0)
        run.key("shift+F9")
        wait_for_row(session, run, YELLOW, "the HUD's line on the failed save")
        names = sorted(p.name for p in folder.iterdir())
        if names != ["kept.mp4"]:
            raise AssertionError(f"the folder holds {names}")
        run.key("h")
        run.expect(HOLOGRAM, "H after the failed save")
        run.finish()
    finally:
        pic.unlock(folder)
        shutil.rmtree(root, ignore_errors=True)


def case_escape_during_clip(session: xh.XSession) -> None:
    root = Path(tempfile.mkdtemp(prefix="vitrelle-clip-"))
    try:
        env = home_with_videos(root, "$HOME/Videos")
        folder = root / "home" / "Videos"
        run = start(session, env)
        run.key("F9")
        # The turntable's line stands first, the red mark in the row under it.
        mark = xh.Geometry(run.geometry.x + 10, run.geometry.y + 43, 400, 16)
        session.wait_for_screen(lambda s: s if s.count(mark, lambda p: p == RED) else None,
                                "the red mark of the turntable clip", timeout=10.0)
        run.finish()  # Escape held until the program ends, exit code 0
        left = sorted(p.name for p in folder.iterdir()) if folder.is_dir() else []
        if left:
            raise AssertionError(f"Escape during the clip left {left}")
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main() -> int:
    missing = xh.require_commands("Xvfb", "xdotool", "xwininfo", "import", "convert", "ffprobe", "ffmpeg")
    if missing:
        print(f"FAIL: missing commands: {', '.join(missing)}", flush=True)
        return 1
    only = os.environ.get("VITRELLE_CLIP_ONLY")
    cases = []
    if only in (None, "linux"):
        cases += [("linux: F9 records one turntable cycle", case_turntable_clip),
                  ("linux: Shift+F9 records what the user does", case_recorded_clip),
                  ("linux: a Videos folder that cannot be written", case_unwritable),
                  ("linux: Escape during a clip leaves nothing", case_escape_during_clip)]
    if only in (None, "windows"):
        if not xh.windows_exe().is_file():
            print(f"FAIL: {xh.windows_exe()} does not exist", flush=True)
            return 1
        cases.append(("windows: F9 records one turntable cycle", case_windows_turntable_clip))
    with xh.XSession("clip", screen=f"{tp.SCREEN[0]}x{tp.SCREEN[1]}x24") as session:
        return xh.run_cases(session, cases, overall_timeout=580.0)


if __name__ == "__main__":
    sys.exit(main())
