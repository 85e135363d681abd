#!/usr/bin/env python3
"""The web vitrelle-model (WebAssembly, run through its worker script under node, as the
page runs it) against the Linux tool.

Every file of the import corpus (make_import_corpus.py), a seashell of 64,000 triangles
that is simplified on the way (make_seashell.py), and the option sets of the Windows test
go through both tools from the same working directory with the same relative paths: the
written model files must be equal byte for byte, and the printed line, the error messages
and the exit codes the same. The worker gets the input's bytes in its request and hands
the written file back (run_web_tool.js writes it where the Linux tool writes its own).
Then what the web reader does instead of a process of its own: its memory limit, its
time limit, and an abort that ends the worker's module.

Exit 77 when node or emscripten is missing. Environment: VITRELLE_BUILD (the Linux build
tree), VITRELLE_SOURCE, VITRELLE_WEB_PAGE (default SOURCE/build-web/page, where the web
build puts vitrelle-model.data, the tool packed, and vitrelle-model-worker.js).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import import_comparison as ic  # noqa: E402
from import_comparison import LINUX_TOOL, SOURCE  # noqa: E402

PAGE = Path(os.environ.get("VITRELLE_WEB_PAGE", SOURCE / "build-web" / "page"))
DRIVER = Path(__file__).resolve().parent / "run_web_tool.js"
WAIT = 300


def run(web, args, cwd, fault=None, wait=WAIT):
    env = {k: v for k, v in os.environ.items() if k != "VITRELLE_MODEL_TEST_FAULT"}
    if fault:
        env["VITRELLE_MODEL_TEST_FAULT"] = fault
    argv = (["node", str(DRIVER), str(PAGE), "--wait", str(wait), "--"] if web else [str(LINUX_TOOL)]) + list(args)
    start = time.monotonic()
    r = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                       timeout=wait + 60)
    return r.returncode, r.stdout, r.stderr, time.monotonic() - start


class WebImport(ic.Comparison, unittest.TestCase):
    other = "web  "

    @classmethod
    def setUpClass(cls):
        cls.root = Path(tempfile.mkdtemp(prefix="vitrelle-web-import."))
        cls.work = cls.root / "work"
        ic.make_corpus(cls.work / "in")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def run_tool(self, web, args, fault=None):
        return run(web, args, self.work, fault)

    def test_every_corpus_file_gives_the_same_bytes(self):
        # The file of a vast claimed size among them: both tools refuse it alike, in seconds.
        self.check_every_corpus_file(vast_seconds=20)

    def test_failures_give_the_same_message_and_code(self):
        work = self.work
        self.make_bad_inputs()
        self.check_failures_alike([
            ["import", "missing.obj", "OUT"],
            ["import", "noise.xyz", "OUT"],
            ["import", "flat.obj", "OUT"],
            ["import", "in/pyramid.off", "nowhere/OUT"],
            ["import", "in/pyramid.off", "OUT", "--up", "w"],
            ["import", "in/pyramid.off"],
            ["import", "--help"],
            ["check", "in/pyramid.obj"],
        ])
        shutil.rmtree(work / "folder.obj")

    def test_check_reads_a_model_alike(self):
        # The program's own loader in the web tool: a model the import wrote, and one it
        # refuses (its error names the place, which takes the code address of the raise).
        model = self.work / "model.txt"
        self.assertEqual(run(False, ["import", "in/pyramid.gltf", "model.txt"], self.work)[0], 0)
        (self.work / "broken.txt").write_text("4 2\n0 0 0\n1 x 0\n")
        for args in (["check", "model.txt"], ["check", "broken.txt", "model.txt"]):
            with self.subTest(args=args):
                self.both(args)
        model.unlink(), (self.work / "broken.txt").unlink()

    def test_an_existing_output_is_kept_or_replaced_with_force(self):
        # The worker's file system has no hard links: refusing and replacing go another way
        # than on Linux.
        out, reference = self.work / "kept.txt", self.work / "reference.txt"
        out.write_text("keep me")
        code, _, err, _ = run(True, ["import", "in/pyramid.off", "kept.txt"], self.work)
        self.assertEqual((code, err), (1, "vitrelle-model: kept.txt: exists; use --force to replace it\n"))
        self.assertEqual(out.read_text(), "keep me")
        code, _, err, _ = run(True, ["import", "in/pyramid.off", "kept.txt", "--force"], self.work)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(run(False, ["import", "in/pyramid.off", "reference.txt"], self.work)[0], 0)
        self.assertEqual(out.read_bytes(), reference.read_bytes())
        out.unlink(), reference.unlink()

    def test_draco_compressed_gltf_is_refused_with_a_message(self):
        self.check_draco_refused()

    def test_the_reader_within_its_limits(self):
        # The web reader runs in the worker's own process: its memory is counted and held
        # to --max-memory, its time to --timeout (an allocation past the deadline fails),
        # and an abort ends the module, which the worker reports as code -1 (125 here).
        # Past the module's own ceiling (4 GB) an allocation fails there, and the import
        # ends in the same message (the Linux tool, allowed 8 GB, takes seconds to fail).
        cases = [
            ("memory", "in/pyramid.obj", ["--max-memory", "256M"], 1,
             "vitrelle-model: in/pyramid.obj: the reader needs more memory than 256 MB (--max-memory)\n"),
            (None, "in/vast_count.off", ["--max-memory", "8G"], 1,
             "vitrelle-model: in/vast_count.off: the reader needs more memory than 8192 MB (--max-memory)\n"),
            ("hang", "in/pyramid.obj", ["--timeout", "2"], 1,
             "vitrelle-model: in/pyramid.obj: reading took longer than 2 seconds; stopped (--timeout)\n"),
            ("abort", "in/pyramid.obj", [], 125, "vitrelle-model: the tool stopped: "),
        ]
        for fault, model, extra, code_wanted, message in cases:
            with self.subTest(fault=fault, model=model):
                before = self.files()
                code, out, err, seconds = run(True, ["import", model, "out.txt"] + extra, self.work, fault)
                self.assertEqual((code, out), (code_wanted, ""))
                self.assertTrue(err.startswith(message), err)
                self.assertLess(seconds, 60)
                self.assertEqual(self.files(), before)

    def test_a_worker_that_does_not_answer_is_ended(self):
        # A read that allocates nothing never looks at its clock: the caller's wait ends it.
        code, out, err, seconds = run(True, ["import", "in/pyramid.obj", "out.txt"], self.work, "spin", wait=3)
        self.assertEqual((code, out), (124, ""))
        self.assertIn("worker ended", err)
        self.assertLess(seconds, 30)
        self.assertFalse((self.work / "out.txt").exists())


if __name__ == "__main__":
    if shutil.which("node") is None or shutil.which("emcc") is None:
        print("NOT RUN: node or emscripten is missing (scripts/install-deps.sh test)", flush=True)
        sys.exit(77)
    for path in (LINUX_TOOL, PAGE / "vitrelle-model.data", PAGE / "vitrelle-model-worker.js"):
        if not path.exists():
            print(f"missing {path} (the web build makes it: emcmake cmake -S . -B build-web, then build)",
                  file=sys.stderr)
            sys.exit(1)
    unittest.main(verbosity=2)
