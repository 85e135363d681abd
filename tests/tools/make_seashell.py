#!/usr/bin/env python3
"""Writes a seashell (a tube along a widening spiral, 64,000 triangles, Z up, no normals)
as a binary STL: the imported model of the README's picture, simplified on import.

Exits 0 when the file is written, 1 when it cannot be, 2 on a usage error.
"""
import math
import os
import struct
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import generator_args  # noqa: E402

NAME = "make_seashell.py"


def main():
    out = generator_args.output_operand(NAME, f"usage: {NAME} FILE.stl\n", "\n" + __doc__.lstrip())
    n, m = 400, 80
    pts = []
    for i in range(n + 1):
        t = i / n * 3.2 * math.pi * 2
        g = math.exp(0.16 * t)
        big, small = 0.6 * g, 0.45 * g
        for j in range(m):
            a = 2 * math.pi * j / m
            x = (big + small * math.cos(a)) * math.cos(t)
            y = (big + small * math.cos(a)) * math.sin(t)
            z = 0.9 * g * 1.2 - 6 + small * math.sin(a) - 0.35 * t
            pts.append((x, y, -z))
    tris = []
    for i in range(n):
        for j in range(m):
            a, b = i * m + j, i * m + (j + 1) % m
            tris += [(a, a + m, b), (b, a + m, b + m)]
    blob = bytearray(b"seashell".ljust(80, b" ")) + struct.pack("<I", len(tris))
    for t in tris:
        blob += struct.pack("<3f", 0, 0, 0)
        for v in t:
            blob += struct.pack("<3f", *pts[v])
        blob += b"\0\0"
    try:
        with open(out, "wb") as f:
            f.write(bytes(blob))
    except OSError as e:
        generator_args.fail(NAME, out, e.strerror or str(e))
    return 0


if __name__ == "__main__":
    sys.exit(main())
