"""The command line of the test-data generators (make_import_corpus.py, make_seashell.py),
by the tools' conventions: --help (or -h) prints the usage and what the script writes on
stdout and exits 0, --version prints the name and the project's version, a usage error
goes to stderr as one line and a pointer to --help and exits 2, and a failure exits 1 as
"NAME: FILE: message". The one operand is where to write; a name that starts with '-' is
refused (an unknown option, or a mistyped one, never becomes a folder: write ./-name for
such a name).
"""
from __future__ import annotations

import re
import sys
from pathlib import Path

EXIT_FAILED = 1
EXIT_USAGE = 2


def version() -> str:
    """The project's version, from the top CMakeLists.txt (the scripts run in the source tree)."""
    text = (Path(__file__).resolve().parents[2] / "CMakeLists.txt").read_text()
    m = re.search(r"project\(\w+ VERSION (\d+\.\d+\.\d+)", text)
    return m.group(1) if m else "unknown"


def output_operand(name: str, synopsis: str, details: str, argv: list[str] | None = None) -> str:
    """The operand of `name OPERAND`; exits for --help, --version and usage errors. Help and
    version win over everything else on the line, as in the tools."""
    args = sys.argv[1:] if argv is None else argv
    if "--help" in args or "-h" in args:
        sys.stdout.write(synopsis + details)
        sys.exit(0)
    if "--version" in args:
        print(f"{name} {version()}")
        sys.exit(0)

    def usage_error(message: str):
        sys.stderr.write(f"{name}: {message}\nTry '{name} --help' for more.\n")
        sys.exit(EXIT_USAGE)

    for a in args:
        if a.startswith("-"):
            usage_error(f"unknown option {a}")
    if len(args) != 1:
        usage_error("one operand is needed" if not args else "unexpected operand " + args[1])
    return args[0]


def fail(name: str, file: str, message: str):
    sys.stderr.write(f"{name}: {file}: {message}\n")
    sys.exit(EXIT_FAILED)
