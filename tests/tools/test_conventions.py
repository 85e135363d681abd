"""The command-line conventions of the tools, as one table.

Every tool answers --help on stdout and --version with exit 0, reports a usage error on
stderr with exit 2 as one line and a pointer to --help, and a failure with exit 1 as "TOOL: FILE: message".
The test-data generators of tests/tools follow them too. Each case runs the real binary
or script in a fresh scratch directory, which must hold nothing afterwards but what the
case put there and what it says it writes (make-assets once made folders named after its
options, and the corpus generator once wrote its models into a folder named "--help").
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.dont_write_bytecode = True

BUILD = Path(os.environ.get("VITRELLE_BUILD", Path(__file__).resolve().parents[2] / "build"))
HERE = Path(__file__).resolve().parent
TOOLS = {
    "make-assets": BUILD / "tools/make-assets/make-assets",
    "vitrelle-model": BUILD / "tools/vitrelle-model/vitrelle-model",
    "vitrelle-shot": BUILD / "tools/vitrelle-shot/vitrelle-shot",
    "hud-glyphs": BUILD / "tools/hud-glyphs/hud-glyphs",
    "make_import_corpus.py": HERE / "make_import_corpus.py",
    "make_seashell.py": HERE / "make_seashell.py",
}
RUN_DIR = BUILD / "run"  # the generated data directory

TRIANGLE = b"3 1\n0 0 0 30 0 0 0 30 0\n0 1 2\n3\n0 0 1 0 0 1\n1\n0 1 2\n0 0 1 0 0 1 0 0 1\n"


def write(name: str, data: bytes):
    def setup(d: Path) -> None:
        (d / name).parent.mkdir(parents=True, exist_ok=True)
        (d / name).write_bytes(data)
    return setup


def data_dir(broken_model: str | None = None):
    """The generated data directory (pictures linked, models copied), one model spoilt."""
    def setup(d: Path) -> None:
        (d / "bmp").symlink_to(RUN_DIR / "bmp")
        shutil.copytree(RUN_DIR / "model", d / "model")
        if broken_model:
            (d / "model" / broken_model).write_bytes(b"3 1 zz\n")
    return setup


def nothing(_: Path) -> None:
    pass


def usage(tool: str, command: str | None = None) -> str:
    """One line that says what is wrong, then one that points to --help: never the help."""
    return rf"\A{re.escape(tool)}: [^\n]+\nTry '{re.escape(command or tool)} --help' for more\.\n\Z"


def help_text(tool: str) -> str:
    return rf"\Ausage: {re.escape(tool)}"


def version(tool: str) -> str:
    return rf"\A{re.escape(tool)} \d+\.\d+\.\d+\n\Z"


# (tool, arguments, set-up of the scratch directory, exit code, stdout pattern, stderr
# pattern[, the names a passing case writes]); None means the stream must be empty.
CASES = []
for t in TOOLS:
    CASES += [
        (t, ["--help"], nothing, 0, help_text(t), None),
        (t, ["-h"], nothing, 0, help_text(t), None),
        (t, ["--version"], nothing, 0, version(t), None),
        (t, ["--bogus"], nothing, 2, None, usage(t)),
        (t, ["--bogus", "--help"], nothing, 0, help_text(t), None),
    ]
CASES += [
    ("make-assets", [], nothing, 2, None, usage("make-assets")),
    ("make-assets", ["a", "b"], nothing, 2, None, usage("make-assets")),
    ("make-assets", ["file/out"], write("file", b"x"), 1, None,
     r"\Amake-assets: file/out: cannot create the directory: .+\n\Z"),
    ("vitrelle-model", [], nothing, 2, None, usage("vitrelle-model")),
    ("vitrelle-model", ["frob", "x.txt"], nothing, 2, None, usage("vitrelle-model")),
    ("vitrelle-model", ["check"], nothing, 2, None, usage("vitrelle-model")),
    ("vitrelle-model", ["import", "--slot", "11"], nothing, 2, None, usage("vitrelle-model", "vitrelle-model import")),
    ("vitrelle-model", ["import", "a.obj"], nothing, 2, None, usage("vitrelle-model", "vitrelle-model import")),
    ("vitrelle-model", ["restore", "--all", "--slot", "1"], nothing, 2, None,
     usage("vitrelle-model", "vitrelle-model restore")),
    ("vitrelle-model", ["check", "--help"], nothing, 0, help_text("vitrelle-model"), None),
    ("vitrelle-model", ["import", "e.gltf", "o.txt"], write("e.gltf", b""), 1, None,
     r"\Avitrelle-model: e.gltf: the file is empty\n\Z"),
    ("vitrelle-model", ["check", "--version"], nothing, 0, version("vitrelle-model"), None),
    ("vitrelle-model", ["check", "--", "--help"], nothing, 1, None,
     r"\Avitrelle-model: --help: File not found \(FileIoError\)\n\Z"),
    ("vitrelle-model", ["check", "missing.txt"], nothing, 1, None,
     r"\Avitrelle-model: missing.txt: File not found \(FileIoError\)\n\Z"),
    ("vitrelle-model", ["check", "bad.txt"], write("bad.txt", b"3 1\n0 0 zz 1\n"), 1, None,
     r"\Avitrelle-model: bad.txt: Invalid numeric input \(NumericInputError\) at byte 8, line 2, column 5\n\Z"),
    # A good file and a bad one: the good one still reported, the exit code from the bad.
    ("vitrelle-model", ["check", "one.txt", "missing.txt"], write("one.txt", TRIANGLE), 1,
     r"\Aone.txt: 3 vertices, 1 faces, 3 texture coordinates, 1 texture faces; draws 1 triangles\n\Z",
     r"\Avitrelle-model: missing.txt: File not found"),
    ("vitrelle-shot", ["extra"], nothing, 2, None, usage("vitrelle-shot")),
    ("vitrelle-shot", ["--size"], nothing, 2, None, usage("vitrelle-shot")),
    ("vitrelle-shot", ["--size", "0x5"], nothing, 2, None, usage("vitrelle-shot")),
    ("vitrelle-shot", ["--window", "1024"], nothing, 2, None, usage("vitrelle-shot")),
    ("vitrelle-shot", ["--camera", "1,2,3"], nothing, 2, None, usage("vitrelle-shot")),
    ("vitrelle-shot", ["--model", "10"], nothing, 2, None, usage("vitrelle-shot")),
    ("vitrelle-shot", ["--hologram=1"], nothing, 2, None, usage("vitrelle-shot")),
    ("vitrelle-shot", ["--size", "8x8"], nothing, 1, None, r"\Avitrelle-shot: model/teaport.txt: .+\n\Z"),
    ("vitrelle-shot", ["--size", "8x8", "--model", "5"], data_dir("torus_knot.txt"), 1, None,
     r"\Avitrelle-shot: model/torus_knot.txt: Invalid numeric input \(NumericInputError\) at byte 4\n\Z"),
    ("vitrelle-shot", ["--size", "8x8", "--out", "no/such/dir/x.png"], data_dir(), 1, None,
     r"\Avitrelle-shot: no/such/dir/x.png: .+\n\Z"),
    ("vitrelle-shot", ["--size=8x8", "--out", "x.png"], data_dir(), 0, None, None, {"x.png"}),
    ("hud-glyphs", [], nothing, 2, None, usage("hud-glyphs")),
    ("hud-glyphs", ["--out"], nothing, 2, None, usage("hud-glyphs")),
    ("hud-glyphs", ["--out", "a.inc", "b"], nothing, 2, None, usage("hud-glyphs")),
    ("hud-glyphs", ["--out", "no/such/dir/glyphs.inc"], nothing, 1, None,
     r"\Ahud-glyphs: no/such/dir/glyphs.inc: cannot write the table\n\Z"),
]
# The generators: one operand, where to write; a name starting with '-' is an option or a
# usage error, never a place to write.
for t, operand in (("make_import_corpus.py", "corpus"), ("make_seashell.py", "shell.stl")):
    CASES += [
        (t, [], nothing, 2, None, usage(t)),
        (t, [operand, "more"], nothing, 2, None, usage(t)),
        (t, ["-o"], nothing, 2, None, usage(t)),
        (t, ["--out", operand], nothing, 2, None, usage(t)),
        (t, [operand, "--help"], nothing, 0, help_text(t), None),
        (t, [f"file/{operand}"], write("file", b"x"), 1, None, rf"\A{re.escape(t)}: file/{operand}: .+\n\Z"),
        (t, [operand], nothing, 0, None, None, {operand}),
    ]


def command(tool: str) -> list[str]:
    path = TOOLS[tool]
    return [sys.executable, str(path)] if path.suffix == ".py" else [str(path)]


def run_case(tool: str, args: list[str], setup, code: int, out_re: str | None, err_re: str | None,
             writes: set[str] = frozenset()) -> list[str]:
    problems = []
    with tempfile.TemporaryDirectory(prefix="vitrelle-tool-") as tmp:
        d = Path(tmp)
        setup(d)
        before = sorted(p.name for p in d.iterdir())
        try:
            r = subprocess.run(command(tool) + args, cwd=d, capture_output=True, timeout=60)
        except subprocess.TimeoutExpired:
            return ["did not end within 60 s"]
        out, err = r.stdout.decode(errors="replace"), r.stderr.decode(errors="replace")
        if r.returncode != code:
            problems.append(f"exit code {r.returncode}, want {code}")
        for name, text, pattern in (("stdout", out, out_re), ("stderr", err, err_re)):
            if pattern is None and text:
                problems.append(f"{name} should be empty")
            elif pattern is not None and not re.search(pattern, text):
                problems.append(f"{name} does not match {pattern!r}")
        after = sorted(p.name for p in d.iterdir())
        wrote = set(after) - set(before)
        if code != 0 and wrote or code == 0 and wrote - set(writes):
            problems.append(f"left {sorted(wrote)} behind")
        elif code == 0 and r.returncode == 0 and set(writes) - wrote:
            problems.append(f"did not write {sorted(set(writes) - wrote)}")
        if problems:
            problems += [f"stdout: {out[:400]!r}", f"stderr: {err[:400]!r}"]
    return problems


def main() -> int:
    missing = [str(p) for p in TOOLS.values() if not p.is_file()]
    if missing or not (RUN_DIR / "model").is_dir():
        print(f"FAIL: not built: {missing or RUN_DIR}", flush=True)
        return 1
    failed = 0
    for case in CASES:
        label = f"{case[0]} {' '.join(case[1])}".rstrip()
        problems = run_case(*case)
        print(f"{'FAIL' if problems else 'ok  '} {label}", flush=True)
        for p in problems:
            print(f"       {p}", flush=True)
        failed += bool(problems)
    print(f"{len(CASES) - failed} of {len(CASES)} cases pass", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
