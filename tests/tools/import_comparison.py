"""What the web and the Windows import tests share: the Linux tool they hold the other
build to, the corpus both tools are given (make_import_corpus.py, a seashell from
make_seashell.py), the option sets that change the arithmetic, and the checks that run one
command line on both tools and compare what they answer and write.

A test class mixes in `Comparison` beside unittest.TestCase and gives `work` (the working
directory, the corpus in work/in), `other` (the other tool's label in the printed timings)
and `run_tool(other, args, fault)` -> (exit code, stdout, stderr, seconds); `why()` may add
to a failure's message.
"""
from __future__ import annotations

import json
import os
import subprocess
import sys
import time
from pathlib import Path

SOURCE = Path(os.environ.get("VITRELLE_SOURCE", Path(__file__).resolve().parents[2]))
BUILD = Path(os.environ.get("VITRELLE_BUILD", SOURCE / "build"))
LINUX_TOOL = BUILD / "tools" / "vitrelle-model" / "vitrelle-model"

# The corpus files, each imported with the default options.
CORPUS = ["pyramid.obj", "pyramid_ascii.stl", "pyramid_binary.stl", "pyramid_ascii.ply", "pyramid_binary.ply",
          "pyramid.gltf", "pyramid_twice.glb", "pyramid.dae", "pyramid.3ds", "pyramid.fbx", "pyramid.off"]
# Options that change the arithmetic: generated texture coordinates, the up axis, a
# simplification far below the budget.
OPTION_CASES = [
    ("seashell.stl", []),
    ("seashell.stl", ["--triangles", "1000", "--uv", "box"]),
    ("pyramid.obj", ["--uv", "sphere", "--up", "z"]),
    ("pyramid.fbx", ["--uv", "box"]),
]


def make_corpus(corpus: Path) -> None:
    here = SOURCE / "tests" / "tools"
    subprocess.run([sys.executable, str(here / "make_import_corpus.py"), str(corpus)], check=True)
    subprocess.run([sys.executable, str(here / "make_seashell.py"), str(corpus / "seashell.stl")], check=True)


class Comparison:
    other = "other"

    def run_tool(self, other: bool, args, fault=None):
        raise NotImplementedError

    def why(self) -> str:
        return ""

    def files(self):
        return sorted(p.name for p in self.work.iterdir())

    def both(self, args, fault=None):
        """Runs args on both tools (OUT in args stands for each tool's own output file);
        returns the Linux and the other tool's output bytes, or None where none was written."""
        results, outputs = [], []
        for other, out in ((False, "out-linux.txt"), (True, f"out-{self.other.strip()}.txt")):
            path = self.work / out
            path.unlink(missing_ok=True)
            code, stdout, stderr, seconds = self.run_tool(other, [out if a == "OUT" else a for a in args], fault)
            results.append((code, stdout.replace(out, "OUT"), stderr.replace(out, "OUT")))
            outputs.append(path.read_bytes() if path.exists() else None)
            path.unlink(missing_ok=True)
            print(f"  {self.other if other else 'linux'} {seconds:6.2f} s  {' '.join(map(str, args))}", flush=True)
        self.assertEqual(results[1], results[0], f"the {self.other.strip()} tool and the Linux tool answered "
                                                 f"differently{self.why()}")
        return outputs

    def check_every_corpus_file(self, vast_seconds=None):
        """Every model the corpus generator writes (a material library is no model) and the
        option cases give the same bytes on both tools; the file of a vast claimed size is
        refused by both alike (within vast_seconds together, when given)."""
        generated = sorted(p.name for p in (self.work / "in").iterdir()
                           if p.suffix != ".mtl" and p.name != "seashell.stl")
        self.assertTrue(set(CORPUS) <= set(generated), "the generator no longer writes the corpus")
        for name, options in [(name, []) for name in generated] + OPTION_CASES:
            with self.subTest(name=name, options=options):
                started = time.monotonic()
                linux, other = self.both(["import", f"in/{name}", "OUT"] + options)
                if name == "vast_count.off":
                    self.assertEqual((linux, other), (None, None))
                    if vast_seconds is not None:
                        self.assertLess(time.monotonic() - started, vast_seconds, "both tools together took longer")
                    continue
                self.assertIsNotNone(linux, "the Linux tool wrote nothing")
                self.assertEqual(other, linux, "the model files differ")

    def make_bad_inputs(self):
        """In the working directory: a folder named like a model, a file of noise, a model
        whose one face has no area."""
        (self.work / "folder.obj").mkdir(exist_ok=True)
        (self.work / "noise.xyz").write_bytes(bytes(range(256)) * 4)
        (self.work / "flat.obj").write_text("v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n")

    def check_failures_alike(self, cases):
        """Each command line fails on both tools with the same message and code, and leaves
        no file behind."""
        for args in cases:
            with self.subTest(args=args):
                before = self.files()
                linux, other = self.both(args)
                self.assertEqual((linux, other), (None, None))
                self.assertEqual(self.files(), before, "a failed import left a file")

    def check_draco_refused(self):
        """A glTF that requires Draco is refused with a message before its meshes are read
        (the file need not hold a Draco stream)."""
        doc = json.loads((self.work / "in" / "pyramid.gltf").read_text())
        doc["extensionsUsed"] = doc["extensionsRequired"] = ["KHR_draco_mesh_compression"]
        (self.work / "draco.gltf").write_text(json.dumps(doc))
        code, out, err, _ = self.run_tool(True, ["import", "draco.gltf", "out.txt"])
        self.assertEqual((code, out), (1, ""), self.why())
        self.assertEqual(err, "vitrelle-model: draco.gltf: Draco-compressed glTF meshes are not read by this build "
                              "(the Linux tool reads them)\n")
        self.assertFalse((self.work / "out.txt").exists())
        (self.work / "draco.gltf").unlink()
