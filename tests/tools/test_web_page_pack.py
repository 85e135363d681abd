#!/usr/bin/env python3
"""The web page's first package (cmake/web-page.py): packed and unpacked again, every file
comes back byte for byte, whichever way its bytes travelled.

A table of small files: 24-bit pictures as lossless WebP (an odd width with the rows'
zero padding, a picture stored top-down, a last row followed by bytes after the rows), one
whose padding is not zero (it must not go through WebP, which would lose it), a 32-bit
one (its rows filtered), a header that claims more rows than the file holds, and a file
that is no picture. `unpack` is the command line's, as a build tree would use it; the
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
                    self.assertEqual(("webp" if "webp" in entry else "filter" if "filter" in entry else None), how)
            # The pictures encoded once are taken from the cache: the same bytes again.
            self.assertTrue(os.listdir(os.path.join(tmp, "cache")))

    def test_a_damaged_package_is_a_clear_error(self):
        with tempfile.TemporaryDirectory() as tmp:
            package = os.path.join(tmp, "vitrelle.data")
            whole = web_page.pack_first([("/vitrelle/bmp/a.bmp", bmp(64, 64, smooth=True))])
            raw = bytearray(__import__("zlib").decompress(whole))
            for name, data in [("truncated", whole[:len(whole) // 2]),
                               ("picture cut short", __import__("zlib").compress(bytes(raw[:-10])))]:
                with self.subTest(name):
                    with open(package, "wb") as f:
                        f.write(data)
                    done = subprocess.run([sys.executable, SCRIPT, "unpack", package, os.path.join(tmp, "out")],
                                          capture_output=True, text=True)
                    self.assertEqual(done.returncode, 1)
                    self.assertTrue(done.stderr.startswith(f"web-page.py: {package}: not a first package"), done.stderr)


if __name__ == "__main__":
    if not shutil.which("cwebp") or not shutil.which("dwebp"):
        print("NOT RUN: cwebp or dwebp is missing (scripts/install-deps.sh web)")
        sys.exit(77)
    unittest.main()
