#!/usr/bin/env python3
"""vitrelle-model import and check, run as a user runs them.

A pyramid in every format of the corpus (make_import_corpus.py) is imported, checked and
drawn in the plate with vitrelle-shot, and tall ones stored with other up axes come out
standing; then the ways an import can go wrong: usage errors, unreadable files, a reader
that crashes, aborts, hangs or runs out of memory, an existing output, --force, --slot
with its backup and restore, and the warnings of check.

Environment: VITRELLE_BUILD (the build tree), VITRELLE_SOURCE (the source tree).
"""
import math
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

BUILD = Path(os.environ.get("VITRELLE_BUILD", Path(__file__).resolve().parents[2] / "build"))
SOURCE = Path(os.environ.get("VITRELLE_SOURCE", Path(__file__).resolve().parents[2]))
TOOL = BUILD / "tools" / "vitrelle-model" / "vitrelle-model"
SHOT = BUILD / "tools" / "vitrelle-shot" / "vitrelle-shot"
RUN_DIR = BUILD / "run"
BUDGET = 25000


def run(args, cwd=None, env=None, timeout=120):
    e = dict(os.environ)
    e.pop("VITRELLE_MODEL_TEST_FAULT", None)
    e.update(env or {})
    return subprocess.run([str(TOOL)] + [str(a) for a in args], cwd=cwd, env=e, capture_output=True, text=True,
                          timeout=timeout)


def read_model(path):
    """The model text file as (positions, faces, uvs, texfaces, normals); raises on a
    record outside its arrays."""
    tok = Path(path).read_text().split()
    at = 0

    def take(n, conv):
        nonlocal at
        vals = [conv(t) for t in tok[at:at + n]]
        assert len(vals) == n, "file ends early"
        at += n
        return vals

    v, f = take(2, int)
    pos = [tuple(take(3, float)) for _ in range(v)]
    faces = [tuple(take(3, int)) for _ in range(f)]
    (t,) = take(1, int)
    uvs = [tuple(take(2, float)) for _ in range(t)]
    (g,) = take(1, int)
    tfaces = [tuple(take(3, int)) for _ in range(g)]
    normals = [tuple(take(3, float)) for _ in range(v)]
    assert at == len(tok), "numbers after the normals"
    assert all(0 <= i < v for face in faces for i in face)
    assert all(0 <= i < t for face in tfaces for i in face)
    return pos, faces, uvs, tfaces, normals


def apex_direction(pos):
    """Where a pyramid's apex points: the one direction along an axis ("+y" for a pyramid
    standing upright) in which a single point lies farthest out."""
    found = []
    for k in range(3):
        for sign in (1, -1):
            far = max(sign * p[k] for p in pos)
            if len({tuple(round(c, 3) for c in p) for p in pos if abs(sign * p[k] - far) < 1e-4}) == 1:
                found.append(("+" if sign > 0 else "-") + "xyz"[k])
    assert len(found) == 1, found
    return found[0]


def make_corpus(directory):
    subprocess.run([sys.executable, str(SOURCE / "tests" / "tools" / "make_import_corpus.py"), str(directory)],
                   check=True)


def read_ppm(blob):
    parts = blob.split(maxsplit=4)
    assert parts[0] == b"P6" and parts[3] == b"255"
    return int(parts[1]), int(parts[2]), parts[4]


def shot(data_dir, out, key):
    r = subprocess.run([str(SHOT), "--size", "200x150", "--hologram", "--model", str(key), "--out", str(out)],
                       cwd=data_dir, capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stderr
    ppm = subprocess.run(["convert", str(out), "ppm:-"], capture_output=True, timeout=60, check=True).stdout
    return read_ppm(ppm)


def differing_pixels(a, b):
    assert a[:2] == b[:2]
    pa, pb = a[2], b[2]
    return sum(1 for i in range(0, len(pa), 3) if abs(pa[i] - pb[i]) + abs(pa[i + 1] - pb[i + 1]) + abs(pa[i + 2] - pb[i + 2]) > 24)


class Fixture(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="vitrelle-import-test."))
        self.addCleanup(shutil.rmtree, self.dir, True)

    def assertFailure(self, r, file, message):
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stderr, f"vitrelle-model: {file}: {message}\n")

    def data_dir(self):
        d = self.dir / "data"
        shutil.copytree(RUN_DIR, d)
        return d


# file, expected summary fragments, whether the apex is the one highest point
CORPUS = [
    ("pyramid.obj", ["Wavefront", "1 mesh, 6 triangles in, 6 out", "normals from the file",
                     "the key's own texture drawn on the file's texture coordinates"], True),
    ("pyramid_ascii.stl", ["STL", "6 triangles in", "(z up, as STL files are)", "normals from the file"], True),
    ("pyramid_binary.stl", ["STL", "6 triangles in", "(z up, as STL files are)"], True),
    ("pyramid_ascii.ply", ["PLY", "6 triangles in", "normals generated",
                           "the key's own texture drawn on generated (sphere) coordinates"], True),
    ("pyramid_binary.ply", ["PLY", "6 triangles in"], True),
    ("pyramid.gltf", ["glTF", "1 mesh, 6 triangles in", "(y up)"], True),
    ("pyramid_twice.glb", ["glTF", "2 meshes, 12 triangles in, 12 out"], False),
    ("pyramid.dae", ["Collada", "6 triangles in", "(up as the file says)"], True),
    ("pyramid.3ds", ["3DS", "6 triangles in", "(z up, as 3DS files are)"], True),
    ("pyramid.fbx", ["FBX", "6 triangles in", "(y up, as the file says)"], True),
    ("pyramid.off", ["OFF", "6 triangles in"], True),
    # Tall ones, stored with other up axes: each must stand (checked below by its shape).
    ("tower_z.smd", ["SMD", "6 triangles in", "size 1 x 3 x 1 (z up, as SMD files are)"], True),
    ("tower.x", ["XFile", "6 triangles in", "size 1 x 3 x 1 (y up)"], True),
    ("tower_x_up.dae", ["Collada", "size 1 x 3 x 1 (up as the file says)"], True),
    ("tower_z.fbx", ["FBX", "size 1 x 3 x 1 (z up, as the file says)"], True),
    ("tower_minus_x.fbx", ["FBX", "size 1 x 3 x 1 (-x up, as the file says)"], True),
]


class Corpus(Fixture):
    """Every format: imported, loaded by check without warnings, upright, drawn."""

    def test_every_format(self):
        corpus = self.dir / "corpus"
        make_corpus(corpus)
        data = self.data_dir()
        # Slot 3 with a model that draws nothing: the plate as it looks empty.
        (data / "model" / "sphere.txt").write_text("0 0\n0\n0\n")
        empty = shot(data, self.dir / "empty.png", 3)
        for name, fragments, single_apex in CORPUS:
            with self.subTest(name):
                src = corpus / name
                r = run(["import", src, "--slot", 3, "--data", data])
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr, "")
                line = r.stdout
                self.assertEqual(line.count("\n"), 1, line)
                for frag in fragments + [f"budget {BUDGET}", str(data / "model" / "sphere.txt")]:
                    self.assertIn(frag, line)
                out = data / "model" / "sphere.txt"
                c = run(["check", out])
                self.assertEqual(c.returncode, 0, c.stdout)
                self.assertNotIn("warning", c.stdout)

                pos, faces, uvs, tfaces, normals = read_model(out)
                self.assertEqual(len(faces), len(tfaces))
                for n in normals:
                    self.assertAlmostEqual(math.sqrt(sum(c * c for c in n)), 1.0, places=5)
                # Fitted: the bounding box is centred on the stand, the farthest point 24
                # file units out.
                for k in range(3):
                    lo, hi = min(p[k] for p in pos), max(p[k] for p in pos)
                    self.assertAlmostEqual(lo + hi, 0.0, places=3)
                self.assertAlmostEqual(max(math.sqrt(sum(c * c for c in p)) for p in pos), 24.0, places=3)
                top = max(p[1] for p in pos)
                apexes = {(round(p[0], 3), round(p[2], 3)) for p in pos if abs(p[1] - top) < 1e-4}
                if single_apex:
                    self.assertEqual(len(apexes), 1, f"not upright: {apexes}")
                    (ax, az), = apexes
                    self.assertLess(abs(ax) + abs(az), 1e-3)
                    self.assertEqual(apex_direction(pos), "+y")
                else:
                    self.assertEqual(len(apexes), 2)

                drawn = shot(data, self.dir / (name + ".png"), 3)
                self.assertGreater(differing_pixels(empty, drawn), 100, "the plate shows nothing")


class UpAxis(Fixture):
    """--up names an axis of the file and wins over the file's own word and its format's
    convention; the readers that turn or mirror a file themselves are not turned twice."""

    CASES = [
        # file, --up, where the apex points, summary fragment
        ("tower_z.x", None, "-z", "(y up)"),  # X's convention; this file was written Z up
        ("tower_z.x", "z", "+y", "(z up, as --up says)"),  # the reader mirrors z: not upside down
        ("tower_z.x", "+z", "+y", "(z up, as --up says)"),
        ("tower_z.x", "-z", "-y", "(-z up, as --up says)"),
        ("tower.x", "y", "+y", "(y up, as --up says)"),
        ("tower_z.smd", "y", "+z", "(y up, as --up says)"),  # over the format's convention
        ("tower_z.fbx", "y", "+z", "(y up, as --up says)"),  # over the file's UpAxis
        ("tower_minus_x.fbx", "-x", "+y", "(-x up, as --up says)"),
        ("tower_minus_x.fbx", "x", "-y", "(x up, as --up says)"),
        ("tower_x_up.dae", "x", "+y", "(x up, as --up says)"),  # COLLADA's own turn is left out
        ("tower_x_up.dae", "y", "+x", "(y up, as --up says)"),
        ("pyramid.3ds", "z", "+y", "(z up, as --up says)"),  # 3DS's own turn is counted
        ("pyramid_ascii.stl", "-z", "-y", "(-z up, as --up says)"),
        ("pyramid.obj", "-y", "-y", "(-y up, as --up says)"),
    ]

    def test_up_axes(self):
        corpus = self.dir / "corpus"
        make_corpus(corpus)
        out = self.dir / "out.txt"
        for name, up, apex, fragment in self.CASES:
            with self.subTest(name=name, up=up):
                r = run(["import", corpus / name, out, "--force"] + (["--up", up] if up else []))
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(fragment, r.stdout)
                self.assertEqual(apex_direction(read_model(out)[0]), apex)


def sphere_obj(path, rings, segments):
    """A unit sphere as an OBJ file; returns its triangle count."""
    lines = []
    for i in range(rings + 1):
        th = math.pi * i / rings
        for j in range(segments):
            ph = 2 * math.pi * j / segments
            lines.append("v %.6f %.6f %.6f" % (math.sin(th) * math.cos(ph), math.cos(th), math.sin(th) * math.sin(ph)))
    tris = 0
    for i in range(rings):
        for j in range(segments):
            a, b = i * segments + j + 1, i * segments + (j + 1) % segments + 1
            c, d = a + segments, b + segments
            if i > 0:
                lines.append(f"f {a} {b} {c}")
                tris += 1
            if i < rings - 1:
                lines.append(f"f {b} {d} {c}")
                tris += 1
    path.write_text("\n".join(lines) + "\n")
    return tris


class Simplify(Fixture):
    def sphere_obj(self, rings, segments):
        path = self.dir / "sphere.obj"
        return path, sphere_obj(path, rings, segments)

    def test_above_the_budget_the_mesh_is_simplified(self):
        src, tris = self.sphere_obj(120, 160)
        self.assertGreater(tris, BUDGET)
        for args, limit in (([], BUDGET), (["--triangles", 500], 500)):
            with self.subTest(args=args):
                out = self.dir / "out.txt"
                r = run(["import", src, out, "--force"] + args)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(f"{tris} triangles in", r.stdout)
                self.assertIn(f"simplified to the budget of {limit}", r.stdout)
                pos, faces, *_ = read_model(out)
                self.assertLessEqual(len(faces), limit)
                self.assertGreater(len(faces), limit // 2)
                # Still a sphere: every point about 24 file units from the centre.
                radii = [math.sqrt(sum(c * c for c in p)) for p in pos]
                self.assertGreater(min(radii), 20)

    def test_a_crease_keeps_a_cube_flat_and_a_sphere_smooth(self):
        cube = self.dir / "cube.off"
        cube.write_text("OFF\n8 6 0\n-1 -1 -1\n1 -1 -1\n1 1 -1\n-1 1 -1\n-1 -1 1\n1 -1 1\n1 1 1\n-1 1 1\n"
                        "4 0 3 2 1\n4 4 5 6 7\n4 0 1 5 4\n4 2 3 7 6\n4 1 2 6 5\n4 0 4 7 3\n")
        out = self.dir / "cube.txt"
        self.assertEqual(run(["import", cube, out]).returncode, 0)
        pos, faces, _, _, normals = read_model(out)
        self.assertEqual(len(pos), 24)  # each corner once per face it bounds
        for n in normals:
            self.assertEqual(sorted(abs(c) for c in n), [0.0, 0.0, 1.0])
        src, _ = self.sphere_obj(12, 16)
        out = self.dir / "sphere.txt"
        self.assertEqual(run(["import", src, out]).returncode, 0)
        pos, faces, _, _, normals = read_model(out)
        self.assertEqual(len(pos), len({p for p in pos}))  # no corner split
        for p, n in zip(pos, normals):
            r = math.sqrt(sum(c * c for c in p))
            self.assertGreater(sum(p[k] * n[k] for k in range(3)) / r, 0.97)


class Usage(Fixture):
    def test_usage_errors_exit_2_with_the_usage(self):
        src = self.dir / "a.obj"
        src.write_text("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
        cases = [
            ["import"],
            ["import", src],
            ["import", src, "o.txt", "extra.txt"],
            ["import", src, "o.txt", "--up", "w"],
            ["import", src, "o.txt", "--up", "+-z"],
            ["import", src, "o.txt", "--up", "Y"],
            ["import", src, "o.txt", "--max-memory", "512"],
            ["import", src, "o.txt", "--max-memory", "32M"],
            ["import", src, "o.txt", "--max-memory", "lots"],
            ["import", src, "o.txt", "--max-memory", "-2G"],
            ["import", src, "o.txt", "--uv", "cylinder"],
            ["import", src, "o.txt", "--triangles", "0"],
            ["import", src, "o.txt", "--triangles", "many"],
            ["import", src, "o.txt", "--timeout", "0"],
            ["import", src, "--slot", "10"],
            ["import", src, "o.txt", "--slot", "3"],
            ["import", src, "o.txt", "--data", self.dir],
            ["import", src, "o.txt", "--bogus"],
            ["import", src, "o.txt", "--up"],
        ]
        for args in cases:
            with self.subTest(args=args):
                r = run(args, cwd=self.dir)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stdout, "")
                self.assertTrue(r.stderr.startswith("vitrelle-model: "), r.stderr)
                self.assertTrue(r.stderr.endswith("\nTry 'vitrelle-model import --help' for more.\n"), r.stderr)
                self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ["a.obj"])
        (self.dir / "model").mkdir()
        for args in (["restore"], ["restore", "--slot", "3", "--all"], ["restore", "--slot", "10"],
                     ["restore", "--all", "model/plant.txt"], ["restore", "--bogus"]):
            with self.subTest(args=args):
                r = run(args, cwd=self.dir)
                self.assertEqual((r.returncode, r.stdout), (2, ""))
                self.assertTrue(r.stderr.endswith("\nTry 'vitrelle-model restore --help' for more.\n"), r.stderr)

    def test_help(self):
        for args, fragments in ((["import", "--help"], ["--slot K", "--max-memory SIZE", "-z", "restore"]),
                                (["restore", "--help"], ["--slot K", "--all", "byte for byte"]),
                                (["--help"], ["restore --slot K|--all", "edge-on"])):
            with self.subTest(args=args):
                r = run(args)
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                for fragment in fragments:
                    self.assertIn(fragment, r.stdout)


class Failures(Fixture):
    def assertNothingWritten(self):
        self.assertEqual(sorted(p.name for p in self.dir.iterdir() if p.name.startswith(("out", ".out"))), [])

    def test_unreadable_input(self):
        (self.dir / "noise.xyz").write_bytes(bytes(range(256)) * 4)
        (self.dir / "points.ply").write_text(
            "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
            "end_header\n0 0 0\n1 0 0\n0 1 0\n")
        (self.dir / "flat.obj").write_text("v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\nf 1 1 2\n")
        (self.dir / "lines.obj").write_text("v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2 3\n")
        (self.dir / "points.obj").write_text("v 0 0 0\nv 1 0 0\nv 0 1 0\np 1 2 3\n")
        (self.dir / "vertices.obj").write_text("v 0 0 0\nv 1 0 0\nv 0 1 0\n")
        (self.dir / "points.off").write_text("OFF\n3 0 0\n0 0 0\n1 0 0\n0 1 0\n")
        (self.dir / "folder.obj").mkdir()
        no_triangles = "no triangles in the file (points or lines only)"
        cases = [
            ("missing.obj", "No such file or directory"),
            ("folder.obj", "is a directory"),
            ("flat.obj", "no triangle with an area in the file"),
            # Points or lines, whichever reader finds them.
            ("points.ply", no_triangles),
            ("lines.obj", no_triangles),
            ("points.obj", no_triangles),
            ("vertices.obj", no_triangles),
            ("points.off", no_triangles),
        ]
        for name, message in cases:
            with self.subTest(name):
                r = run(["import", self.dir / name, self.dir / "out.txt"])
                self.assertFailure(r, self.dir / name, message)
                self.assertNothingWritten()
        # Noise: the reader's own words, on one line.
        noise = self.dir / "noise.xyz"
        r = run(["import", noise, self.dir / "out.txt"])
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stderr.startswith(f"vitrelle-model: {noise}: "), r.stderr)
        self.assertEqual(r.stderr.count("\n"), 1)
        self.assertNothingWritten()

    def test_a_reader_that_crashes_aborts_hangs_or_runs_out_of_memory_writes_nothing(self):
        src = self.dir / "a.obj"
        src.write_text("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
        cases = [
            ("crash", [], "the reader crashed on this file (SIGSEGV)"),
            ("abort", [], "the reader crashed on this file (SIGABRT)"),
            ("hang", ["--timeout", "1"], "reading took longer than 1 second; stopped (--timeout)"),
            ("hang", ["--timeout", "2"], "reading took longer than 2 seconds; stopped (--timeout)"),
            # Aborts once an allocation has failed: told apart from other crashes.
            ("greedy", ["--max-memory", "128M"], "the reader needs more memory than 128 MB (--max-memory)"),
        ]
        for fault, extra, message in cases:
            with self.subTest(fault):
                start = time.monotonic()
                r = run(["import", src, self.dir / "out.txt"] + extra, cwd=self.dir,
                        env={"VITRELLE_MODEL_TEST_FAULT": fault})
                self.assertLess(time.monotonic() - start, 20)
                self.assertFailure(r, src, message)
                self.assertEqual(r.stdout, "")
                self.assertNothingWritten()
                self.assertFalse(any(p.name.startswith("core") for p in self.dir.iterdir()))

    def test_a_header_that_claims_billions_ends_at_once(self):
        # Without a limit the reader fills gigabytes for the vertices the header claims,
        # then aborts; within the default limit the first allocation fails.
        corpus = self.dir / "corpus"
        make_corpus(corpus)
        src = corpus / "vast_count.off"
        self.assertEqual(src.stat().st_size, 300)
        start = time.monotonic()
        r = run(["import", src, self.dir / "out.txt"])
        self.assertLess(time.monotonic() - start, 10)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertRegex(r.stderr, rf"^vitrelle-model: {src}: the reader needs more memory than [0-9]+ MB "
                                   r"\(--max-memory\)\n$")
        self.assertNothingWritten()


def children(pid):
    """The processes whose parent is pid."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                stat = Path(f"/proc/{entry}/stat").read_text()
            except OSError:
                continue
            if int(stat.rsplit(")", 1)[1].split()[1]) == pid:
                found.append(int(entry))
    return found


def alive(pid):
    """True while pid runs (a zombie has ended)."""
    try:
        return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class ReaderLifetime(Fixture):
    def test_the_reader_ends_with_the_tool_whatever_ends_it(self):
        src = self.dir / "tri.obj"
        src.write_text("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
        env = dict(os.environ, VITRELLE_MODEL_TEST_DELAY_MS="60000")
        env.pop("VITRELLE_MODEL_TEST_FAULT", None)
        for sig in (signal.SIGTERM, signal.SIGKILL):
            with self.subTest(sig.name):
                p = subprocess.Popen([str(TOOL), "import", str(src), str(self.dir / "out.txt")], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                readers = []
                try:
                    deadline = time.monotonic() + 10
                    while not readers and time.monotonic() < deadline:
                        time.sleep(0.02)
                        readers = children(p.pid)
                    self.assertEqual(len(readers), 1, "the reader did not start")
                    os.kill(p.pid, sig)
                    self.assertEqual(p.wait(timeout=10), -sig)
                    deadline = time.monotonic() + 5
                    while alive(readers[0]) and time.monotonic() < deadline:
                        time.sleep(0.02)
                    self.assertFalse(alive(readers[0]), "the reader outlived the tool")
                finally:
                    p.kill()
                    p.wait()
                    for pid in readers:
                        if alive(pid):
                            os.kill(pid, signal.SIGKILL)
                self.assertFalse((self.dir / "out.txt").exists())


class Output(Fixture):
    env = {}

    def tool(self, args, **kw):
        return run(args, env=self.env, **kw)

    def setUp(self):
        super().setUp()
        self.src = self.dir / "tri.obj"
        self.src.write_text("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")

    def test_existing_output_needs_force(self):
        out = self.dir / "out.txt"
        r = self.tool(["import", self.src, out])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(len(read_model(out)[1]), 1)
        self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ["out.txt", "tri.obj"])
        out.write_text("keep me")
        r = self.tool(["import", self.src, out])
        self.assertFailure(r, out, "exists; use --force to replace it")
        self.assertEqual(out.read_text(), "keep me")
        r = self.tool(["import", self.src, out, "--force"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(len(read_model(out)[1]), 1)

    def test_a_failed_rename_leaves_no_temporary_file(self):
        target = self.dir / "out.txt"
        target.mkdir()
        r = self.tool(["import", self.src, target, "--force"])
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stderr.startswith(f"vitrelle-model: {target}: cannot replace: "), r.stderr)
        self.assertTrue(target.is_dir())
        self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ["out.txt", "tri.obj"])

    def test_a_replaced_file_keeps_its_mode(self):
        # The program's temporary output is its user's alone (0600): the model that replaces
        # it stays so, whatever the umask says; any other mode is kept as well.
        for mode in (0o600, 0o640):
            with self.subTest(oct(mode)):
                out = self.dir / f"out-{mode:o}.txt"
                out.write_text("")
                out.chmod(mode)
                r = self.tool(["import", self.src, out, "--force"])
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(stat.S_IMODE(out.stat().st_mode), mode)
                self.assertEqual(len(read_model(out)[1]), 1)

    def test_a_signal_in_the_middle_of_the_write_undoes_it(self):
        # As the program cancels an import: the tool has named its temporary file and is
        # halfway through writing it (held there by the test setting) when SIGTERM comes; it
        # removes the file, leaves the output as it was and ends by the signal, at once.
        out = self.dir / "out.txt"
        out.write_text("keep me")
        env = dict(os.environ, **self.env, VITRELLE_MODEL_TEST_WRITE_DELAY_MS="60000")
        p = subprocess.Popen([str(TOOL), "import", str(self.src), str(out), "--force", "--progress"], env=env,
                             stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
        try:
            temp = None
            for line in p.stderr:
                if line.startswith("@temp "):
                    temp = Path(line[len("@temp "):].rstrip("\n"))
                    break
            self.assertIsNotNone(temp, "the tool named no temporary file")
            self.assertEqual(temp.parent, self.dir)
            self.assertRegex(temp.name, r"^\.out\.txt\.\w{6}$")
            deadline = time.monotonic() + 10
            while (not temp.exists() or temp.stat().st_size == 0) and time.monotonic() < deadline:
                time.sleep(0.01)
            self.assertTrue(temp.exists() and temp.stat().st_size > 0, "the write never began")
            started = time.monotonic()
            p.send_signal(signal.SIGTERM)
            self.assertEqual(p.wait(timeout=20), -signal.SIGTERM)
            self.assertLess(time.monotonic() - started, 5, "the tool finished its write before it ended")
        finally:
            p.kill()
            p.wait()
            p.stderr.close()
        self.assertEqual(sorted(q.name for q in self.dir.iterdir()), ["out.txt", "tri.obj"])
        self.assertEqual(out.read_text(), "keep me")

    def test_a_signal_during_the_write_leaves_no_temporary_file(self):
        # SIGTERM arrives in the middle of the write (from inside its fsync): the tool ends by
        # it, and what it leaves is the whole file under its name or nothing, never a temporary
        # file beside it.
        whole = self.dir / "whole.txt"
        self.assertEqual(self.tool(["import", self.src, whole]).returncode, 0)
        out = self.dir / "out.txt"
        env = dict(self.env, LD_PRELOAD=" ".join(filter(None, [self.env.get("LD_PRELOAD"),
                                                                str(BUILD / "tests" / "libterm_in_fsync.so")])))
        r = run(["import", self.src, out], env=env)
        self.assertEqual(r.returncode, -signal.SIGTERM, r.stderr)
        self.assertEqual(sorted(p.name for p in self.dir.iterdir() if p.name.startswith(".")), [])
        if out.exists():
            self.assertEqual(out.read_bytes(), whole.read_bytes())

    def test_missing_output_directory(self):
        r = self.tool(["import", self.src, self.dir / "nowhere" / "out.txt"])
        self.assertEqual(r.returncode, 1)
        self.assertIn("cannot write in its directory: No such file or directory", r.stderr)

    def test_slot_keeps_the_first_file_for_good_and_restore_puts_it_back(self):
        data = self.data_dir()
        model = data / "model"
        knot, plant = model / "torus_knot.txt", model / "plant.txt"
        shipped = {p.name: p.read_bytes() for p in model.iterdir()}
        r = self.tool(["import", self.src, "--slot", "5", "--data", data])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.count("\n"), 1, r.stdout)
        self.assertIn(f"the file first replaced there is kept as {knot}.bak", r.stdout)
        self.assertEqual((model / "torus_knot.txt.bak").read_bytes(), shipped["torus_knot.txt"])
        # A second import replaces the first one's model and keeps the shipped one.
        r = self.tool(["import", self.src, "--slot", "5", "--uv", "box"], cwd=data)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("generated (box)", r.stdout)
        self.assertEqual((model / "torus_knot.txt.bak").read_bytes(), shipped["torus_knot.txt"])
        self.assertNotEqual(knot.read_bytes(), shipped["torus_knot.txt"])
        # Key 0 is the plants' file too, and the import says so.
        r = self.tool(["import", self.src, "--slot", "0", "--data", data])
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        self.assertEqual(len(lines), 2, r.stdout)
        self.assertIn("also the room's two potted plants", lines[1])
        self.assertEqual((model / "plant.txt.bak").read_bytes(), shipped["plant.txt"])

        cases = [
            # args, lines expected on stdout (fragments), files then back as shipped
            (["--slot", "5"], [f"{knot}: restored from {knot}.bak"], ["torus_knot.txt"]),
            (["--slot", "5"], [f"{knot}: already the original"], ["torus_knot.txt"]),
            (["--slot", "3"], [f"{model / 'sphere.txt'}: nothing to restore"], []),
            (["--all"], [f"{knot}: already the original", f"{plant}: restored from {plant}.bak"],
             ["torus_knot.txt", "plant.txt"]),
        ]
        for args, expected, back in cases:
            with self.subTest(args=args):
                r = self.tool(["restore", "--data", data] + args)
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                lines = r.stdout.splitlines()
                self.assertEqual(len(lines), len(expected), r.stdout)
                for line, fragment in zip(sorted(lines), sorted(expected)):
                    self.assertTrue(line.startswith(fragment), line)
                for name in back:
                    self.assertEqual((model / name).read_bytes(), shipped[name])
        # The backups stay; nothing else in the directory changed.
        self.assertEqual({p.name: p.read_bytes() for p in model.iterdir()},
                         {**shipped, "torus_knot.txt.bak": shipped["torus_knot.txt"],
                          "plant.txt.bak": shipped["plant.txt"]})

        fresh = self.dir / "fresh"
        (fresh / "model").mkdir(parents=True)
        r = self.tool(["restore", "--all"], cwd=fresh)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertEqual(r.stdout, ".: nothing to restore (no model/NAME.txt.bak; import has replaced no key's file)\n")
        for args in (["import", self.src, "--slot", "1"], ["restore", "--all"]):
            with self.subTest(args=args):
                self.assertFailure(self.tool(args + ["--data", self.dir / "nodata"]), self.dir / "nodata",
                                   "not a data directory (it has no model directory)")


class OutputWithoutHardLinks(Output):
    """The same on a file system without hard links (FAT, exFAT), where link() fails with
    EPERM: the machine cannot mount one here, so a library of ours makes link() fail."""
    env = {"LD_PRELOAD": str(BUILD / "tests" / "libno_hard_links.so")}

    def test_link_fails_indeed(self):
        (self.dir / "a").write_text("a")
        r = subprocess.run([sys.executable, "-c", "import os, sys; os.link(sys.argv[1], sys.argv[2])",
                            self.dir / "a", self.dir / "b"], env=dict(os.environ, **self.env), capture_output=True,
                           text=True)
        self.assertIn("PermissionError", r.stderr)
        self.assertFalse((self.dir / "b").exists())


class CheckWarnings(Fixture):
    def test_warnings(self):
        def square(half, faces=1):
            # Two triangles per face, repeated, facing the camera.
            v = f"4 {2 * faces}\n-{half} -{half} 0\n{half} -{half} 0\n{half} {half} 0\n-{half} {half} 0\n"
            f = "0 1 2\n0 2 3\n" * faces
            return v + f + "4\n0 0\n1 0\n1 1\n0 1\n" + f"{2 * faces}\n" + f + "0 0 1\n" * 4

        def sheet(axis):
            # The same square lying in the plane across the given axis: edge-on from the start.
            corners = {"x": ["0 -10 -10", "0 -10 10", "0 10 10", "0 10 -10"],
                       "y": ["-10 0 -10", "10 0 -10", "10 0 10", "-10 0 10"]}[axis]
            return "4 2\n" + "\n".join(corners) + "\n0 1 2\n0 2 3\n4\n0 0\n1 0\n1 1\n0 1\n2\n0 1 2\n0 2 3\n" + \
                "1 0 0\n" * 4

        cases = [
            ("fits.txt", square(10), []),
            ("sideways.txt", sheet("x"), ["is flat and edge-on to the view from the starting point"]),
            ("lying.txt", sheet("y"), ["is flat and edge-on to the view from the starting point"]),
            ("nothing.txt", "3 1\n0 0 0\n1 0 0\n0 1 0\n0 1 2\n0\n0\n", ["draws no triangles"]),
            ("big.txt", square(60), ["the plate's edge cuts it off"]),
            ("behind.txt", square(10).replace(" 0\n", " 300\n", 4), ["does not fit the plate"]),
            ("heavy.txt", square(10, BUDGET // 2 + 1), [f"more than the budget of {BUDGET}"]),
        ]
        for name, text, warnings in cases:
            with self.subTest(name):
                (self.dir / name).write_text(text)
                r = run(["check", self.dir / name])
                self.assertEqual(r.returncode, 0, r.stdout)
                lines = r.stdout.splitlines()
                self.assertEqual(len(lines), 1 + len(warnings), r.stdout)
                for line, w in zip(lines[1:], warnings):
                    self.assertTrue(line.startswith(f"{self.dir / name}: warning: "), line)
                    self.assertIn(w, line)


class Progress(Fixture):
    """--progress for the program, the bar on a terminal, and the same output as ever
    elsewhere."""

    def setUp(self):
        super().setUp()
        self.src = self.dir / "sphere.obj"
        self.tris = sphere_obj(self.src, 150, 200)
        self.out = self.dir / "out.txt"

    def assertProgressLines(self, lines):
        self.assertTrue(lines, "no progress")
        values = []
        for line in lines:
            self.assertRegex(line, r"^@progress (0|[1-9][0-9]?|100)$")
            values.append(int(line.split()[1]))
        self.assertEqual(values[0], 0)
        self.assertEqual(values, sorted(values), "progress went back")
        return values

    def test_progress_lines_then_the_usual_output(self):
        plain = run(["import", self.src, self.out])
        self.assertEqual((plain.returncode, plain.stderr), (0, ""))
        self.out.unlink()
        r = run(["import", self.src, self.out, "--progress"], env={"VITRELLE_MODEL_TEST_DELAY_MS": "200"})
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, plain.stdout)
        # The temporary file is named once, before the write.
        temps = [line for line in r.stderr.splitlines() if line.startswith("@temp ")]
        self.assertEqual(len(temps), 1, r.stderr)
        self.assertRegex(temps[0], r"^@temp " + re.escape(str(self.dir)) + r"/\.out\.txt\.\w{6}$")
        self.assertLess(r.stderr.splitlines().index(temps[0]), r.stderr.splitlines().index("@progress 100"))
        values = self.assertProgressLines([line for line in r.stderr.splitlines() if line not in temps])
        self.assertEqual(values[-1], 100)
        self.assertGreater(len(set(values)), 5, "Assimp's read and the bake report on the way")
        # A failure: the progress so far, then the reason as the last line.
        cases = [
            ("exists", [self.src, self.out], {}, f"vitrelle-model: {self.out}: exists; use --force to replace it"),
            ("crash", [self.src, self.dir / "o2.txt"], {"VITRELLE_MODEL_TEST_FAULT": "crash"},
             f"vitrelle-model: {self.src}: the reader crashed on this file (SIGSEGV)"),
        ]
        for name, args, env, last in cases:
            with self.subTest(name):
                r = run(["import", *args, "--progress"], env=env)
                self.assertEqual((r.returncode, r.stdout), (1, ""))
                *progress, reason = [line for line in r.stderr.splitlines() if not line.startswith("@temp ")]
                self.assertEqual(reason, last)
                if progress:
                    self.assertLess(self.assertProgressLines(progress)[-1], 100)

    def run_on_terminal(self, args, env):
        """The tool with stdout and stderr on a pseudo-terminal: (exit code, what the
        terminal got, with its CR LF made LF)."""
        import pty
        master, slave = pty.openpty()
        e = dict(os.environ)
        e.pop("VITRELLE_MODEL_TEST_FAULT", None)
        e.update(env)
        p = subprocess.Popen([str(TOOL)] + [str(a) for a in args], stdin=subprocess.DEVNULL, stdout=slave,
                             stderr=slave, env=e)
        os.close(slave)
        got = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # EIO: every writer has gone
                break
            if not chunk:
                break
            got += chunk
        os.close(master)
        return p.wait(timeout=60), got.decode().replace("\r\n", "\n")

    def test_a_bar_on_a_terminal_then_the_usual_line(self):
        plain = run(["import", self.src, self.out])
        self.out.unlink()
        code, text = self.run_on_terminal(["import", self.src, self.out], {"VITRELLE_MODEL_TEST_DELAY_MS": "700"})
        self.assertEqual(code, 0, text)
        self.assertIn(f"\rvitrelle-model: {self.src} [", text)
        self.assertRegex(text, r"\] [0-9]+%")
        self.assertTrue(text.endswith("\n"))
        *before, last = text[:-1].split("\n")
        self.assertEqual(before, [], "the bar stays on one line")
        # The bar is overwritten with blanks; the line left is the usual one.
        self.assertEqual(last.split("\r")[-1], plain.stdout.rstrip("\n"))
        self.assertEqual(last.split("\r")[-2].strip(" "), "")
        # A failure after the bar (at the write): the reason alone on the line.
        folder = self.dir / "folder"
        folder.mkdir()
        code, text = self.run_on_terminal(["import", self.src, folder, "--force"], {"VITRELLE_MODEL_TEST_DELAY_MS": "700"})
        self.assertEqual(code, 1)
        self.assertIn("] ", text)
        self.assertEqual(text.split("\r")[-1], f"vitrelle-model: {folder}: cannot replace: Is a directory\n")


if __name__ == "__main__":
    for exe in (TOOL, SHOT):
        if not exe.exists():
            print(f"missing {exe}", file=sys.stderr)
            sys.exit(1)
    unittest.main(verbosity=2)
