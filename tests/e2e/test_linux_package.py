"""End to end: the Linux package (dist/vitrelle-linux.tar.gz) as a user gets it.

The archive is unpacked into a folder whose name has a blank, a dollar, a quote and a
percent sign in it; its add-to-menu.sh installs the menu entry into a throwaway data home,
and the program is started as a desktop would start that entry (its Exec, in its Path) on
Xvfb: the textured room must come up and Escape held must end it with code 0. Then glib's
own launcher (gio launch, as GNOME's and many other menus do) starts the entry, in its
folder. The packed README is the
user's, with no broken links, and names the Debian package of every library the program
links directly.
"""

from __future__ import annotations

import os
import re
import subprocess
import sys
import tarfile
import time
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written next to the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import package_checks  # noqa: E402
import xharness as xh  # noqa: E402

CAPTION = "Project: Vitrelle"
SCREEN = (1024, 768)
TOP = "vitrelle-linux"
EXECUTABLES = {"vitrelle", "add-to-menu.sh"}
EXECUTABLES_ELF = ("vitrelle", "vitrelle-model")
# Always there wherever a program runs at all; the README need not name them.
BASE_PACKAGES = {"libc6", "libstdc++6", "libgcc-s1"}

def package_tar() -> Path:
    env = os.environ.get("VITRELLE_LINUX_TAR")
    return Path(env) if env else xh.source_dir() / "dist" / "vitrelle-linux.tar.gz"


def unpack() -> Path:
    """A fresh copy of the package in an awkwardly named folder; returns its top folder."""
    where = package_checks.scratch_dir() / 'my games $HOME "x" 100%f'
    where.mkdir()
    with tarfile.open(package_tar()) as t:
        t.extractall(where, filter="tar")
    return where / TOP


def desktop_entry(path: Path) -> dict[str, str]:
    """The [Desktop Entry] group's keys, with the string escapes undone."""
    keys, group = {}, None
    for line in path.read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        if line.startswith("["):
            group = line
            continue
        if group == "[Desktop Entry]" and "=" in line:
            k, v = line.split("=", 1)
            keys[k.strip()] = re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(
                m.group(1), m.group(1)), v)
    return keys


def exec_argv(value: str, file: str | None = None) -> list[str]:
    """Splits an Exec value (string escapes already undone) into arguments by the
    desktop entry quoting rules: double quotes, backslash before " ` $ \\, %% for %; a %f
    standing alone becomes the file, or nothing without one."""
    argv, cur, i, quoted, started = [], "", 0, False, False
    if not quoted and value.endswith(" %f"):
        argv_tail = [file] if file else []
        value = value[:-3]
    else:
        argv_tail = []
    while i < len(value):
        c = value[i]
        if quoted and c == "\\" and i + 1 < len(value) and value[i + 1] in '"`$\\':
            cur += value[i + 1]
            i += 2
            continue
        if c == '"':
            quoted, started = not quoted, True
        elif c == " " and not quoted:
            if started:
                argv.append(cur)
            cur, started = "", False
        elif c == "%":
            if value[i + 1:i + 2] != "%":
                raise AssertionError(f"field code {value[i:i + 2]!r} in Exec")
            cur, started = cur + "%", True
            i += 1
        else:
            cur, started = cur + c, True
        i += 1
    if quoted:
        raise AssertionError(f"unbalanced quote in Exec={value}")
    if started:
        argv.append(cur)
    return argv + argv_tail


def make_pyramid_stl(path: Path) -> None:
    """A small ASCII STL of our own: a square pyramid."""
    p = [(-1, -1, 0), (1, -1, 0), (1, 1, 0), (-1, 1, 0), (0, 0, 1.5)]
    tris = [(0, 2, 1), (0, 3, 2), (0, 1, 4), (1, 2, 4), (2, 3, 4), (3, 0, 4)]
    lines = ["solid pyramid"]
    for a, b, c in tris:
        lines += ["facet normal 0 0 0", " outer loop"] + [f"  vertex {p[k][0]} {p[k][1]} {p[k][2]}" for k in (a, b, c)]
        lines += [" endloop", "endfacet"]
    path.write_text("\n".join(lines + ["endsolid pyramid", ""]))


def running(pid: int) -> bool:
    try:
        return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def validate(path: Path) -> None:
    done = subprocess.run(["desktop-file-validate", str(path)], capture_output=True, text=True, timeout=60)
    if done.returncode != 0 or done.stdout.strip():
        raise AssertionError(f"desktop-file-validate {path.name}:\n{done.stdout}{done.stderr}")


def case_archive_holds_program_data_and_menu_entry(session: xh.XSession) -> None:
    with tarfile.open(package_tar()) as t:
        members = {m.name: m for m in t.getmembers()}
        png = t.extractfile(f"{TOP}/vitrelle.png").read() if f"{TOP}/vitrelle.png" in members else b""
    # The clips' encoder is linked into the program: its licence comes with it.
    wanted = {f"{TOP}/{n}" for n in ("vitrelle", "config.ini", "README.md", "vitrelle.desktop", "add-to-menu.sh",
                                     "vitrelle.png", "LICENSE-openh264.txt")}
    wanted |= {f"{TOP}/model/{m}" for m in xh.ALL_MODELS}
    missing = sorted(wanted - set(members))
    if missing:
        raise AssertionError(f"the archive lacks {missing}")
    for name in EXECUTABLES:
        if not members[f"{TOP}/{name}"].mode & 0o111:
            raise AssertionError(f"{name} is not executable in the archive")
    if png[:8] != b"\x89PNG\r\n\x1a\n" or png[12:16] != b"IHDR" or png[16:24] != bytes.fromhex("0000008000000080"):
        raise AssertionError("vitrelle.png is not a 128 x 128 PNG")


def case_readme_names_every_runtime_package(session: xh.XSession) -> None:
    data = unpack()
    package_checks.check_readme(data, extra_topics=("add-to-menu.sh", "apt-get install"))
    readme = (data / "README.md").read_text(encoding="utf-8")
    listed = set(re.findall(r"[a-z0-9][a-z0-9.+-]+", readme[readme.find("apt-get install"):][:400]))
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]",
                        subprocess.run(["readelf", "-d", str(data / "vitrelle")], capture_output=True, text=True,
                                       timeout=60, check=True).stdout)
    ldd = subprocess.run(["ldd", str(data / "vitrelle")], capture_output=True, text=True, timeout=60).stdout
    unnamed = []
    for soname in needed:
        m = re.search(re.escape(soname) + r" => (\S+)", ldd)
        if not m:
            raise AssertionError(f"{soname} is not found on this machine:\n{ldd}")
        real = Path(m.group(1)).resolve()
        owner = None
        for candidate in {str(real), str(real).replace("/usr/lib/", "/lib/", 1), m.group(1)}:
            done = subprocess.run(["dpkg", "-S", candidate], capture_output=True, text=True, timeout=60)
            if done.returncode == 0:
                owner = done.stdout.split(":")[0]
                break
        if owner is None:
            raise AssertionError(f"no Debian package owns {real}")
        if owner not in BASE_PACKAGES and owner not in listed:
            unnamed.append(f"{soname} ({owner})")
    if unnamed:
        raise AssertionError(f"the README's apt-get line leaves out {unnamed}")
    xh.log(f"{len(needed)} libraries, each from a package the README names or from the base system")

    # The oldest glibc the README states is the newest symbol version the programs ask for.
    stated = re.search(r"glibc (\d+\.\d+) or newer", readme)
    asked = set()
    for name in EXECUTABLES_ELF:
        syms = subprocess.run(["objdump", "-T", str(data / name)], capture_output=True, text=True, timeout=60,
                              check=True).stdout
        asked |= set(re.findall(r"GLIBC_(\d+(?:\.\d+)+)", syms))
    newest = max(asked, key=lambda v: tuple(int(p) for p in v.split(".")))
    if not stated or stated.group(1) != newest:
        raise AssertionError(f"the README says glibc {stated and stated.group(1)}; the programs need {newest}")


def case_menu_entry_starts_the_program_in_its_folder(session: xh.XSession) -> None:
    data = unpack()
    validate(data / "vitrelle.desktop")
    home = data.parent.parent / "data home"
    env = dict(os.environ, XDG_DATA_HOME=str(home))
    done = subprocess.run([str(data / "add-to-menu.sh")], cwd="/", env=env, capture_output=True, text=True, timeout=60)
    entry_path = home / "applications" / "vitrelle.desktop"
    if done.returncode != 0 or not entry_path.is_file():
        raise AssertionError(f"add-to-menu.sh: exit {done.returncode}\n{done.stdout}{done.stderr}")
    validate(entry_path)
    entry = desktop_entry(entry_path)
    argv = exec_argv(entry.get("Exec", ""))
    # A folder with a % in its name is started through env (launchers look for the first
    # word before they undo the %% escapes).
    if argv[:1] == ["env"] and "%" in str(data):
        argv = argv[1:]
    if argv != [str(data / "vitrelle")] or entry.get("Path") != str(data) or entry.get("Icon") != str(
            data / "vitrelle.png"):
        raise AssertionError(f"the entry says Exec {argv}, Path {entry.get('Path')!r}, Icon {entry.get('Icon')!r}; "
                             f"the folder is {data}")

    # As a desktop starts it: the entry's command in the entry's folder.
    program = session.start(argv, entry["Path"])
    window = session.find_window(CAPTION, timeout=30, program=program)
    g = session.geometry(window)
    package_checks.wait_for_textured_room(session, program, g, "linux_package")
    got = session.hold_key_until_exit("Escape", program, window=window, timeout=30)
    if got != 0:
        raise AssertionError(f"exit code {got} after Escape; output:\n{program.output.text()}")

    # As glib's launcher starts it: it must accept the entry and start the program in the
    # folder (the program's own working directory tells).
    # (The program inherits the launcher's output: a file, not a pipe that stays open.)
        # It opens a model file as the file manager's "Open with" does (%f): the model is shown
    # in the plate (no "Vitrelle" box says it could not be), the data still from the folder.
    model = data.parent.parent / "boat model.stl"
    make_pyramid_stl(model)
    with open(home / "gio-launch.txt", "w+") as out:
        launched = subprocess.run(["gio", "launch", str(entry_path), str(model)], env=session.env(), stdout=out,
                                  stderr=out, stdin=subprocess.DEVNULL, timeout=60)
        out.seek(0)
        if launched.returncode != 0:
            raise AssertionError(f"gio launch refuses the entry: {out.read().strip()}")
    session._last = None  # the program started above has ended; this one is not ours to wait on
    window = session.find_window(CAPTION, timeout=30)
    pid = int(session.xdotool("getwindowpid", str(window)).strip())
    cwd = Path(os.readlink(f"/proc/{pid}/cwd"))
    if cwd != data:
        raise AssertionError(f"gio launch started the program in {cwd}, not in {data}")
    if Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[1:2] != [str(model).encode()]:
        raise AssertionError(f"gio launch passed {Path(f'/proc/{pid}/cmdline').read_bytes()!r}")
    g = session.geometry(window)
    package_checks.wait_for_textured_room(session, xh.Program(subprocess.Popen(["sleep", "60"]), "gio"), g,
                                          "linux_package-gio")
    if session.windows_titled("Vitrelle"):
        raise AssertionError("the program could not show the model it was opened with")
    session.key_down("Escape", window=window)
    try:
        deadline = time.monotonic() + 30
        while running(pid):
            if time.monotonic() > deadline:
                os.kill(pid, 9)
                raise AssertionError("the program started by gio launch did not end on Escape")
            time.sleep(0.2)
    finally:
        session.xdotool("keyup", "Escape", check=False)

    done = subprocess.run([str(data / "add-to-menu.sh"), "--remove"], env=env, capture_output=True, text=True,
                          timeout=60)
    if done.returncode != 0 or entry_path.exists():
        raise AssertionError(f"add-to-menu.sh --remove: exit {done.returncode}, entry still there: "
                             f"{entry_path.exists()}\n{done.stderr}")


def case_opened_from_elsewhere_uses_the_data_beside_it(session: xh.XSession) -> None:
    """Started with a model file in a folder that holds no data (as a file manager does),
    the program takes the data beside itself and shows the room and the model."""
    data = unpack()
    elsewhere = data.parent.parent
    model = elsewhere / "boat model.stl"
    make_pyramid_stl(model)
    program = session.start([str(data / "vitrelle"), str(model)], elsewhere)
    window = session.find_window(CAPTION, timeout=30, program=program)
    cwd = Path(os.readlink(f"/proc/{program.pid}/cwd"))
    if cwd != data:
        raise AssertionError(f"the program runs in {cwd}, not beside itself in {data}")
    package_checks.wait_for_textured_room(session, program, session.geometry(window), "linux_package-elsewhere")
    if session.windows_titled("Vitrelle"):
        raise AssertionError("the program could not show the model it was started with")
    got = session.hold_key_until_exit("Escape", program, window=window, timeout=30)
    if got != 0:
        raise AssertionError(f"exit code {got} after Escape; output:\n{program.output.text()}")


CASES = [
    ("the archive holds the program, data, README, menu entry and icon", case_archive_holds_program_data_and_menu_entry),
    ("the packed README is the user's and names every runtime package", case_readme_names_every_runtime_package),
    ("the installed menu entry starts the program in its folder", case_menu_entry_starts_the_program_in_its_folder),
    ("opened with a model from another folder: the data beside the program", case_opened_from_elsewhere_uses_the_data_beside_it),
]


def main() -> int:
    t = package_tar()
    if not t.is_file():
        print(f"FAIL: {t} does not exist; make it with\n  ./package.sh linux", flush=True)
        return 1
    missing = xh.require_commands("Xvfb", "xdotool", "xwininfo", "import", "convert", "desktop-file-validate",
                                  "readelf", "ldd", "dpkg", "gio", "objdump")
    if missing:
        print(f"FAIL: missing commands: {', '.join(missing)}", flush=True)
        return 1
    with xh.XSession("linux_package", screen=f"{SCREEN[0]}x{SCREEN[1]}x24") as session:
        return xh.run_cases(session, CASES)


if __name__ == "__main__":
    sys.exit(main())
