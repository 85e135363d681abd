#!/usr/bin/env python3
"""vitrelle-model.exe import (from the Windows zip, under Wine) against the Linux tool.

Every file of the import corpus (make_import_corpus.py), a seashell of 64,000 triangles
that is simplified on the way (make_seashell.py), and a few option sets go through both
tools from the same working directory with the same relative paths: the written model
files must be equal byte for byte, and the printed line, the error messages and the exit
codes the same (Windows ends its lines with CR LF on the console; nothing else may
differ). Then the contained reader on Windows: a reader that crashes, aborts, hangs or
takes memory past the limit ends in a message (the Linux tool's where it has one) and
writes nothing, and a reader whose tool is killed goes with it (the job object).

Exit 77 when Wine is missing. Environment: VITRELLE_BUILD (the Linux build tree),
VITRELLE_SOURCE, VITRELLE_WINDOWS_ZIP (default SOURCE/dist/vitrelle-windows.zip).
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import import_comparison as ic  # noqa: E402
from import_comparison import LINUX_TOOL, SOURCE  # noqa: E402

ZIP = Path(os.environ.get("VITRELLE_WINDOWS_ZIP", SOURCE / "dist" / "vitrelle-windows.zip"))
WINE_TIMEOUT = 300
WINE_LINE = re.compile(r"[0-9a-f]{4}:(err|fixme|warn|trace):")


class Tools:
    """Runs either tool in one directory; the exe from an unpacked zip under Wine."""

    def __init__(self, root):
        self.root = root
        self.work = root / "work"
        self.work.mkdir()
        with zipfile.ZipFile(ZIP) as z:
            z.extract("vitrelle-windows/vitrelle-model.exe", root)
        self.exe = root / "vitrelle-windows" / "vitrelle-model.exe"
        (root / "tmp").mkdir()
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update({"WINEPREFIX": str(root / "prefix"), "TMPDIR": str(root / "tmp"), "WINEARCH": "win64",
                         "WINEDEBUG": "-all,err+all", "WINEDLLOVERRIDES": "mscoree=;mshtml="})
        self.env.pop("VITRELLE_MODEL_TEST_FAULT", None)
        self.wine_errors = ""
        quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
        subprocess.run(["wineboot", "-i"], env=self.env, timeout=WINE_TIMEOUT, **quiet)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=WINE_TIMEOUT, **quiet)
        # One server for the whole class, kept while no program runs (-p), its services
        # started once by the first run: every case then starts into a running system
        # rather than into a server that is starting up or shutting down.
        subprocess.run(["wineserver", "-p"], env=self.env, timeout=WINE_TIMEOUT, **quiet)
        subprocess.run(["wine", str(self.exe), "--version"], env=self.env, timeout=WINE_TIMEOUT, **quiet)

    def close(self):
        for argv in (["wineserver", "-k"], ["wineserver", "-w"]):
            subprocess.run(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)

    def run(self, windows, args, fault=None, extra_env=None):
        env = dict(self.env, **(extra_env or {}))
        if fault:
            env["VITRELLE_MODEL_TEST_FAULT"] = fault
        argv = (["wine", str(self.exe)] if windows else [str(LINUX_TOOL)]) + [str(a) for a in args]
        # Files, not pipes: Wine's server and services may keep a pipe open after the tool
        # has ended.
        with tempfile.TemporaryFile(dir=self.root) as o, tempfile.TemporaryFile(dir=self.root) as e:
            start = time.monotonic()
            r = subprocess.run(argv, cwd=self.work, env=env, stdin=subprocess.DEVNULL, stdout=o, stderr=e,
                               timeout=WINE_TIMEOUT)
            seconds = time.monotonic() - start
            o.seek(0), e.seek(0)
            out, err = o.read().decode(), e.read().decode()
        if windows:
            out, err = out.replace("\r\n", "\n"), err.replace("\r\n", "\n")
            # Wine's own error lines ("0124:err:channel:function ...") are kept apart: the
            # tool's output is compared without them, and a failing case shows them.
            lines = err.splitlines(keepends=True)
            self.wine_errors = "".join(line for line in lines if WINE_LINE.match(line))
            err = "".join(line for line in lines if not WINE_LINE.match(line))
        return r.returncode, out, err, seconds

    def files(self):
        return sorted(p.name for p in self.work.iterdir())


class WindowsImport(ic.Comparison, unittest.TestCase):
    other = "wine "

    @classmethod
    def setUpClass(cls):
        cls.root = Path(tempfile.mkdtemp(prefix="vitrelle-windows-import."))
        cls.tools = Tools(cls.root)
        cls.work = cls.tools.work
        ic.make_corpus(cls.work / "in")

    @classmethod
    def tearDownClass(cls):
        cls.tools.close()
        shutil.rmtree(cls.root, ignore_errors=True)

    def run_tool(self, windows, args, fault=None):
        return self.tools.run(windows, args, fault)

    def why(self):
        return f"; Wine said:\n{self.tools.wine_errors}"

    def test_every_corpus_file_gives_the_same_bytes(self):
        # The file of a vast claimed size among them: both tools refuse it alike, with the
        # memory message (a reader left to run would end, minutes later, in a crash
        # instead). How long each takes is printed; the machine's load decides it, so no
        # test holds it.
        self.check_every_corpus_file()

    def test_failures_give_the_same_message_and_code(self):
        work = self.tools.work
        self.make_bad_inputs()
        (work / "OUT").write_text("keep me")
        self.check_failures_alike([
            ["import", "missing.obj", "OUT"],
            ["import", "folder.obj", "OUT"],
            ["import", "noise.xyz", "OUT"],
            ["import", "flat.obj", "OUT"],
            ["import", "in/pyramid.off", "nowhere/OUT"],
            ["import", "in/pyramid.off", "--slot", "3", "--data", "nodata"],
            ["import", "in/pyramid.off", "OUT", "--up", "w"],
            ["import", "in/pyramid.off"],
            ["import", "--help"],
        ])
        # An existing output is kept (both tools see the same file).
        for windows in (False, True):
            code, _, err, _ = self.tools.run(windows, ["import", "in/pyramid.off", "OUT"])
            self.assertEqual((code, err), (1, "vitrelle-model: OUT: exists; use --force to replace it\n"))
        self.assertEqual((work / "OUT").read_text(), "keep me")

    def test_draco_compressed_gltf_is_refused_with_a_message(self):
        self.check_draco_refused()

    def test_slot_keeps_the_previous_file(self):
        data = self.tools.work / "data"
        (data / "model").mkdir(parents=True)
        knot = data / "model" / "torus_knot.txt"
        knot.write_text("previous")
        code, out, err, _ = self.tools.run(True, ["import", "in/pyramid.gltf", "--slot", "5", "--data", "data"])
        self.assertEqual((code, err), (0, ""))
        self.assertIn("-> data/model/torus_knot.txt", out)
        self.assertEqual((data / "model" / "torus_knot.txt.bak").read_text(), "previous")
        code, _, err, _ = self.tools.run(True, ["import", "in/pyramid.off", "--slot", "5", "--data", "data"])
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(sorted(p.name for p in (data / "model").iterdir()), ["torus_knot.txt", "torus_knot.txt.bak"])
        shutil.rmtree(data)

    def test_a_reader_that_crashes_aborts_or_hangs_ends_in_a_message(self):
        # The memory case takes 16 MB after 16 MB under a limit of 256 MB (the job's limit
        # where the system keeps it, the tool's own look at the reader under Wine).
        cases = [
            ("crash", [], {}, "the reader crashed on this file (SIGSEGV)"),
            ("abort", [], {}, "the reader crashed on this file (SIGABRT)"),
            ("hang", ["--timeout", "2"], {}, "reading took longer than 2 seconds; stopped (--timeout)"),
            ("memory", ["--max-memory", "256M"], {}, "the reader needs more memory than 256 MB (--max-memory)"),
        ]
        for fault, extra, env, message in cases:
            with self.subTest(fault):
                before = self.tools.files()
                code, out, err, seconds = self.tools.run(True, ["import", "in/pyramid.obj", "out.txt"] + extra, fault,
                                                         env)
                self.assertEqual((code, out, err), (1, "", f"vitrelle-model: in/pyramid.obj: {message}\n"),
                                 f"Wine said:\n{self.tools.wine_errors}")
                self.assertLess(seconds, 60)
                self.assertEqual(self.tools.files(), before)

    def test_the_reader_ends_with_the_tool(self):
        env = dict(self.tools.env, VITRELLE_MODEL_TEST_FAULT="hang")
        tool = subprocess.Popen(["wine", str(self.tools.exe), "import", "in/pyramid.obj", "out.txt"],
                                cwd=self.tools.work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)

        prefix = f"WINEPREFIX={self.tools.env['WINEPREFIX']}".encode()

        def readers():
            """The reader processes of this test's Wine prefix."""
            ps = subprocess.run(["ps", "-eo", "pid=,args="], capture_output=True, text=True).stdout
            found = []
            for line in ps.splitlines():
                if "--contained-reader" not in line:
                    continue
                pid = int(line.split()[0])
                try:
                    if prefix in Path(f"/proc/{pid}/environ").read_bytes().split(b"\0"):
                        found.append(pid)
                except OSError:
                    pass  # gone meanwhile
            return found

        try:
            deadline = time.monotonic() + 60
            while not readers() and time.monotonic() < deadline:
                time.sleep(0.2)
            self.assertTrue(readers(), "no reader process appeared")
        finally:
            os.kill(tool.pid, signal.SIGKILL)
            tool.wait(timeout=30)
        deadline = time.monotonic() + 30
        while readers() and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertEqual(readers(), [], "the reader outlived its tool")


if __name__ == "__main__":
    if shutil.which("wine") is None or shutil.which("wineserver") is None:
        print("NOT RUN: wine is missing (scripts/install-deps.sh test)", flush=True)
        sys.exit(77)
    for path in (LINUX_TOOL, ZIP):
        if not path.exists():
            print(f"missing {path} (./package.sh windows makes the zip)", file=sys.stderr)
            sys.exit(1)
    unittest.main(verbosity=2)
