"""End to end: the Windows package (dist/vitrelle-windows.zip) as a user gets it.

The zip is unpacked into a throwaway directory and its vitrelle.exe started there under
Wine on Xvfb, with nothing but what the zip holds: the shipped config.ini, bmp/ and model/.
The window must come up and show the textured room (many colours; a floor that is not one
flat colour below the centre), and Escape held must end the program with code 0. The exe
carries its icon, version information and application manifest (read from its resource
section), and the packed README is the user's, with no broken links.
"""

from __future__ import annotations

import os
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written next to the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import package_checks  # noqa: E402
import xharness as xh  # noqa: E402

CAPTION = "Project: Vitrelle"
SCREEN = (1024, 768)
TOP = "vitrelle-windows"
PICTURES = ("chrom", "floor", "glass", "potolok", "wall", "door", "picture1", "picture2", "picture3", "picture4",
            "picture5", "nuclear", "aka", "aug", "contr", "butterfly", "plant", "steel")

def package_zip() -> Path:
    env = os.environ.get("VITRELLE_WINDOWS_ZIP")
    return Path(env) if env else xh.source_dir() / "dist" / "vitrelle-windows.zip"


def unpack() -> Path:
    """A fresh copy of the package; returns the directory that holds vitrelle.exe."""
    root = package_checks.scratch_dir()
    with zipfile.ZipFile(package_zip()) as z:
        z.extractall(root)
    return root / TOP


def case_zip_holds_program_and_data(session: xh.XSession) -> None:
    with zipfile.ZipFile(package_zip()) as z:
        names = set(z.namelist())
        bad = z.testzip()
    if bad is not None:
        raise AssertionError(f"corrupt member in the zip: {bad}")
    wanted = {f"{TOP}/vitrelle.exe", f"{TOP}/vitrelle-model.exe", f"{TOP}/config.ini", f"{TOP}/README.md",
              f"{TOP}/LICENSE-openh264.txt"}
    wanted |= {f"{TOP}/bmp/{p}.bmp" for p in PICTURES}
    wanted |= {f"{TOP}/model/{m}" for m in xh.ALL_MODELS}
    missing = sorted(wanted - names)
    if missing:
        raise AssertionError(f"the zip lacks {missing}")
    dlls = sorted(n for n in names if n.lower().endswith(".dll"))
    if dlls:
        raise AssertionError(f"the exe is meant to be static, but the zip ships {dlls}")


# Resource types of a PE file.
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ICON_SIDES = {16, 32, 48, 256}
COMMON_CONTROLS_6 = ("Microsoft.Windows.Common-Controls", "6.0.0.0", "6595b64144ccf1df")
WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
WINDOWS_7 = "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"


def pe_resources(exe: bytes) -> dict[tuple[int, int], bytes]:
    """(type, id) -> data of the first language, for every resource with numeric ids."""
    pe = struct.unpack_from("<I", exe, 0x3C)[0]
    if exe[pe:pe + 4] != b"PE\0\0":
        raise AssertionError("vitrelle.exe is not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", exe, pe + 6)
    optional = pe + 24
    if struct.unpack_from("<H", exe, optional)[0] != 0x20B:
        raise AssertionError("vitrelle.exe is not a 64-bit PE file")
    rsrc_rva, rsrc_size = struct.unpack_from("<II", exe, optional + 112 + 2 * 8)
    if rsrc_size == 0:
        raise AssertionError("vitrelle.exe has no resources")
    table = optional + optional_size
    spans = [struct.unpack_from("<8xIIII", exe, table + 40 * i) for i in range(sections)]

    def at(rva: int) -> int:
        for vsize, vaddr, raw_size, raw_ptr in spans:
            if vaddr <= rva < vaddr + max(vsize, raw_size):
                return raw_ptr + rva - vaddr
        raise AssertionError(f"resource address {rva:#x} lies in no section")

    base = at(rsrc_rva)

    def entries(offset: int):
        named, numbered = struct.unpack_from("<12xHH", exe, base + offset)
        for i in range(named, named + numbered):
            ident, target = struct.unpack_from("<II", exe, base + offset + 16 + 8 * i)
            yield ident, target

    found = {}
    for rtype, types in entries(0):
        for ident, names in entries(types & 0x7FFFFFFF):
            _, leaf = next(entries(names & 0x7FFFFFFF))
            rva, size = struct.unpack_from("<II", exe, base + leaf)
            found[(rtype, ident)] = exe[at(rva):at(rva) + size]
    return found


def case_exe_has_icon_version_and_manifest(session: xh.XSession) -> None:
    with zipfile.ZipFile(package_zip()) as z:
        exe = z.read(f"{TOP}/vitrelle.exe")
    # The resource types as the mingw objdump lists them, then their contents as read here.
    with tempfile.NamedTemporaryFile(suffix=".exe") as f:
        f.write(exe)
        f.flush()
        dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", f.name], capture_output=True, text=True,
                              timeout=60, check=True).stdout
    listed = dump[dump.find("The .rsrc Resource Directory section"):]
    for rtype in (RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST):
        if f"Entry: ID: {rtype:#08x}" not in listed:
            raise AssertionError(f"objdump lists no resource of type {rtype}:\n{listed[:2000]}")
    res = pe_resources(exe)

    group = res.get((RT_GROUP_ICON, 1))
    if group is None:
        raise AssertionError(f"no icon group 1; resources {sorted(res)}")
    count = struct.unpack_from("<H", group, 4)[0]
    sides = set()
    for i in range(count):
        w, h, _, _, _, bits, size, ident = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        sides.add(w or 256)
        if (w, bits) != (h, 32) or len(res.get((RT_ICON, ident), b"")) != size:
            raise AssertionError(f"icon {ident}: {w}x{h}, {bits} bits, {size} bytes does not match its image")
    if sides != ICON_SIDES:
        raise AssertionError(f"icon sides {sorted(sides)}, want {sorted(ICON_SIDES)}")

    version = res.get((RT_VERSION, 1), b"")
    fixed = version.find(struct.pack("<I", 0xFEEF04BD))
    if fixed < 0:
        raise AssertionError("no fixed version record")
    ms, ls = struct.unpack_from("<II", version, fixed + 8)
    numbers = f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}"
    text = version.decode("utf-16-le", errors="replace")

    def string(key: str) -> str:
        m = re.search(key + r"\x00+([^\x00]+)\x00", text)
        if not m:
            raise AssertionError(f"version information lacks {key}")
        return m.group(1)

    if string("ProductName") != "Vitrelle" or "hologram" not in string("FileDescription"):
        raise AssertionError(f"product {string('ProductName')!r}, description {string('FileDescription')!r}")
    if string("FileVersion") != numbers or string("ProductVersion") != numbers:
        raise AssertionError(f"file version {string('FileVersion')!r} and product version "
                             f"{string('ProductVersion')!r} differ from the fixed record {numbers}")

    manifest = res.get((RT_MANIFEST, 1), b"").decode("utf-8", errors="replace")
    ns = {"a": "urn:schemas-microsoft-com:asm.v1", "c": "urn:schemas-microsoft-com:compatibility.v1"}
    try:
        root = ET.fromstring(manifest)
    except ET.ParseError as e:
        raise AssertionError(f"the manifest is no XML ({e}):\n{manifest}") from None
    deps = [(d.get("name"), d.get("version"), d.get("publicKeyToken"))
            for d in root.findall("a:dependency/a:dependentAssembly/a:assemblyIdentity", ns)]
    if COMMON_CONTROLS_6 not in deps:
        raise AssertionError(f"the manifest asks for {deps}, not the version 6 common controls")
    oses = {e.get("Id") for e in root.findall("c:compatibility/c:application/c:supportedOS", ns)}
    if not {WINDOWS_7, WINDOWS_10} <= oses:
        raise AssertionError(f"supportedOS entries {sorted(oses)} leave out Windows 7 or 10")
    xh.log(f"resources: icon {sorted(sides)}, version {numbers}, manifest with common controls 6 and "
           f"{len(oses)} supportedOS entries")


def case_readme_is_the_users(session: xh.XSession) -> None:
    data = unpack()
    package_checks.check_readme(data, extra_topics=("vitrelle.exe", "Start in"))


def case_unpacked_exe_draws_the_room_and_escape_ends(session: xh.XSession) -> None:
    data = unpack()
    config = (data / "config.ini").read_text(errors="replace")
    if "fulscreen=0" not in config:
        raise AssertionError(f"the shipped config.ini is not windowed:\n{config}")
    program = session.start_wine(data / "vitrelle.exe", data)
    window = session.find_window(CAPTION, timeout=90)  # the prefix's first start is slow
    g = session.geometry(window)
    if (g.x, g.y, g.width, g.height) != (0, 0, 1024, 768):
        raise AssertionError(f"window at {g}, expected 1024x768 at (0, 0) as the shipped config.ini says")

    package_checks.wait_for_textured_room(session, program, g, "windows_package")

    # Escape is looked at once per frame, so it is held as a user would, not tapped.
    got = session.hold_key_until_exit("Escape", program, window=window, timeout=30)
    if got != 0:
        raise AssertionError(f"exit code {got} after Escape; output:\n{program.output.text()}")


CASES = [
    ("the zip holds the exe, config.ini, bmp/, model/, README.md, the encoder's licence, no DLLs", case_zip_holds_program_and_data),
    ("the exe carries its icon, version information and manifest", case_exe_has_icon_version_and_manifest),
    ("the packed README is the user's, with no broken links", case_readme_is_the_users),
    ("unpacked exe draws the textured room, Escape ends with 0", case_unpacked_exe_draws_the_room_and_escape_ends),
]


def main() -> int:
    z = package_zip()
    if not z.is_file():
        # A missing package is a failure, not a skip: the test exists to check it.
        print(f"FAIL: {z} does not exist; make it with\n  ./package.sh windows", flush=True)
        return 1
    missing = xh.require_commands("x86_64-w64-mingw32-objdump", "Xvfb", "xdotool", "xwininfo", "import", "convert", "wine", "wineboot", "wineserver")
    if missing:
        print(f"NOT RUN: missing commands: {', '.join(missing)}", flush=True)
        return xh.EXIT_NOT_RUN
    with xh.XSession("windows_package", screen=f"{SCREEN[0]}x{SCREEN[1]}x24") as session:
        return xh.run_cases(session, CASES)


if __name__ == "__main__":
    sys.exit(main())
