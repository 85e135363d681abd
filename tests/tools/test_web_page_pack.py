#!/usr/bin/env python3
"""The web page's first package (cmake/web-page.py): packed and unpacked again, every file
comes back byte for byte, whichever way its bytes travelled.

A table of small files: 24-bit pictures as lossless WebP (an odd width with the rows'
zero padding, a picture stored top-down, a last row followed by bytes after the rows), one
whose padding is not zero (it must not go through WebP, which would lose it), a 32-bit
one (its rows filtered), a header that claims more rows than the file holds, and a file
that is no picture; model texts (lines of numbers, some of which cannot travel as numbers:
more decimals, "-0", "1.50", an exponent, a line ending in "\r") and a text that is no
model. `unpack` is the command line's, as a build tree would use it; the
page's own unpacking (vitrelle-load.js) is checked against the run folder by web.page.

Exit 77 when cwebp or dwebp (Debian's webp) is missing. Environment: VITRELLE_SOURCE.
"""
import importlib.util
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
SOURCE = os.environ.get("VITRELLE_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(SOURCE, "cmake", "web-page.py")
found = importlib.util.spec_from_file_location("web_page", SCRIPT)
web_page = importlib.util.module_from_spec(found)
found.loader.exec_module(web_page)


def bmp(width, height, bits=24, pad=0, tail=b"", seed=1, smooth=False):
    """A BMP of noise (or of a smooth ramp, which WebP packs well) with `pad` as each row's
    padding byte and `tail` after the rows."""
    rnd = random.Random(seed)
    step = bits // 8
    stride = (width * bits + 31) // 32 * 4
    rows = bytearray()
    for y in range(abs(height)):
        if smooth:
            row = bytes((x * 3 + y * 5 + c * 40) & 255 for x in range(width) for c in range(step))
        else:
            row = bytes(rnd.randrange(256) for _ in range(width * step))
        rows += row + bytes([pad]) * (stride - len(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows) + len(tail), 0, 0, 54)
    header += struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(rows), 2835, 2835, 0, 0)
    return header + bytes(rows) + tail


def model_text(vertices=300, seed=2, odd=True):
    """A model text as make-assets writes them (counts, then lines of %g numbers and of
    indices), and with `odd` tokens that only travel as written."""
    rnd = random.Random(seed)
    lines = [f"{vertices} {vertices // 2}"]
    x = 0.0
    for i in range(vertices):
        x += rnd.uniform(-0.5, 0.5)
        lines.append(" ".join("%g" % v for v in (x, rnd.uniform(-30, 30), -x / 7)))
    for i in range(vertices // 2):
        lines.append(f"{i} {(i + 1) % vertices} {(i * 7) % vertices}")
    if odd:
        lines += ["0.0123456 -0 1.50 1e-05 -0.5", "12345678901234567890 x", "", "3 4\r", " 5  6 "]
    return ("\n".join(lines) + "\n").encode()


class FirstPackage(unittest.TestCase):
    def test_every_file_comes_back_exactly(self):
        big = bmp(301, 40, smooth=True)
        cases = [  # path, bytes, how it travels: "webp", "filter" or None (as it is)
            ("/vitrelle/bmp/odd.bmp", big, "webp"),
            ("/vitrelle/bmp/topdown.bmp", bmp(64, -48, smooth=True), "webp"),
            ("/vitrelle/bmp/tail.bmp", bmp(301, 40, smooth=True, tail=b"after the rows"), "webp"),
            ("/vitrelle/bmp/padded.bmp", bmp(33, 20, pad=7, smooth=True), "filter"),
            ("/vitrelle/bmp/alpha.bmp", bmp(40, 30, bits=32, smooth=True), "filter"),
            ("/vitrelle/bmp/short.bmp", big[:-1000], None),
            ("/vitrelle/config.ini", b"[MAIN]\nwidth=1024\n", None),
            ("/vitrelle-more.json", b"{}\n", None),
            ("/vitrelle/model/plain.txt", model_text(odd=False), "numbers"),
            ("/vitrelle/model/odd.txt", model_text(seed=3), "numbers"),
        ]
        with tempfile.TemporaryDirectory() as tmp:
            package = os.path.join(tmp, "vitrelle.data")
            with open(package, "wb") as f:
                f.write(web_page.pack_first([(path, data) for path, data, _ in cases], os.path.join(tmp, "cache")))
            done = subprocess.run([sys.executable, SCRIPT, "unpack", package, os.path.join(tmp, "out")],
                                  capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stderr)
            for path, data, how in cases:
                with self.subTest(path=path):
                    with open(os.path.join(tmp, "out", path.lstrip("/")), "rb") as f:
                        self.assertEqual(f.read(), data)
                    entry, _ = web_page.packed_entry(path, data, os.path.join(tmp, "cache"))
                    self.assertEqual(next((way for way in ("webp", "filter", "numbers") if way in entry), None), how)
            # The pictures encoded once are taken from the cache: the same bytes again.
            self.assertTrue(os.listdir(os.path.join(tmp, "cache")))

    def test_numbers_give_back_any_text(self):
        for text in [b"", b"\n", b" ", b"0", b"-0", b"1.000001 -1.000001\n-999999.999999 0.5",
                     bytes(range(256)), model_text(seed=5), model_text(seed=4).replace(b"\n", b"\r\n")]:
            with self.subTest(text=text[:40]):
                self.assertEqual(web_page.numbers_text(web_page.numbers_of(text)), text)

    def test_the_program_travels_whole(self):
        with tempfile.TemporaryDirectory() as tmp:
            js, wasm, page = (os.path.join(tmp, n) for n in ("vitrelle.js", "vitrelle.wasm", "page"))
            with open(js, "wb") as f:
                f.write(b"var Module = {};\n" * 100)
            with open(wasm, "wb") as f:
                f.write(b"\0asm\1\0\0\0" + bytes(range(256)) * 10)
            os.makedirs(page)
            for old in ("vitrelle.js", "vitrelle.wasm"):  # an older build's, which must go
                open(os.path.join(page, old), "wb").close()
            done = subprocess.run([sys.executable, SCRIPT, "program", js, wasm, page], capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(sorted(os.listdir(page)), ["vitrelle-program.data"])
            with open(os.path.join(page, "vitrelle-program.data"), "rb") as f:
                raw = __import__("zlib").decompress(f.read())
            with open(js, "rb") as a, open(wasm, "rb") as b:
                script, code = a.read(), b.read()
            self.assertEqual(raw, struct.pack("<I", len(script)) + script + code)

    def test_a_damaged_package_is_a_clear_error(self):
        with tempfile.TemporaryDirectory() as tmp:
            package = os.path.join(tmp, "vitrelle.data")
            whole = web_page.pack_first([("/vitrelle/bmp/a.bmp", bmp(64, 64, smooth=True))])
            raw = bytearray(__import__("zlib").decompress(whole))
            numbers = web_page.pack_first([("/vitrelle/model/m.txt", model_text())])
            numbers_raw = __import__("zlib").decompress(numbers)
            for name, data in [("truncated", whole[:len(whole) // 2]),
                               ("picture cut short", __import__("zlib").compress(bytes(raw[:-10]))),
                               ("numbers cut short", __import__("zlib").compress(numbers_raw[:-10]))]:
                with self.subTest(name):
                    with open(package, "wb") as f:
                        f.write(data)
                    done = subprocess.run([sys.executable, SCRIPT, "unpack", package, os.path.join(tmp, "out")],
                                          capture_output=True, text=True)
                    self.assertEqual(done.returncode, 1)
                    self.assertTrue(done.stderr.startswith(f"web-page.py: {package}: not a first package"), done.stderr)


if __name__ == "__main__":
    if not shutil.which("cwebp") or not shutil.which("dwebp") or not shutil.which("zopfli"):
        print("NOT RUN: cwebp, dwebp or zopfli is missing (scripts/install-deps.sh web)")
        sys.exit(77)
    unittest.main()
