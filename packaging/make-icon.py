#!/usr/bin/env python3
"""Draws the program's icon: the hologram plate in its dark room, a red-tinted chrome
sphere seen through the glass. Writes a Windows .ico (16, 32, 48 and 256 pixels) and/or a
PNG for the Linux desktop entry. Standard library only; the same bytes on every run.

usage: make-icon.py [--ico FILE] [--png FILE] [--png-size N]
"""

from __future__ import annotations

import argparse
import math
import struct
import sys
import zlib


def clamp(v: float) -> float:
    return 0.0 if v < 0 else 1.0 if v > 1 else v


def sample(x: float, y: float) -> tuple[float, float, float, float]:
    """Colour and coverage at (x, y) in [0, 1]^2, y downwards; RGBA in 0..1."""
    # A rounded square: the room's dark panel.
    r = 0.16
    dx = max(abs(x - 0.5) - (0.5 - r), 0.0)
    dy = max(abs(y - 0.5) - (0.5 - r), 0.0)
    if dx * dx + dy * dy > r * r:
        return (0.0, 0.0, 0.0, 0.0)
    # Panel: deep blue, lighter towards the top like the lit ceiling.
    col = [0.08 + 0.10 * (1 - y), 0.10 + 0.12 * (1 - y), 0.20 + 0.18 * (1 - y)]
    # The plate: a square with a steel frame.
    px, py = abs(x - 0.5), abs(y - 0.52)
    half, frame = 0.33, 0.045
    inside = px < half and py < half
    if inside and (px > half - frame or py > half - frame):
        shade = 0.55 + 0.35 * (1 - y)
        return (0.75 * shade, 0.78 * shade, 0.82 * shade, 1.0)
    if inside:
        col = [0.10, 0.12, 0.16]
        # The sphere behind the glass, lit from the upper left, with a sphere-map shine.
        sx, sy, sr = x - 0.5, y - 0.52, 0.24
        d2 = sx * sx + sy * sy
        if d2 < sr * sr:
            nz = math.sqrt(1 - d2 / (sr * sr))
            nx, ny = sx / sr, sy / sr
            lx, ly, lz = -0.5, -0.6, 0.62
            diffuse = max(0.0, nx * lx + ny * ly + nz * lz)
            hx, hy, hz = lx, ly, lz + 1
            hl = math.sqrt(hx * hx + hy * hy + hz * hz)
            shine = max(0.0, (nx * hx + ny * hy + nz * hz) / hl) ** 40
            band = 0.5 + 0.5 * math.sin(ny * 5.0 + nx * 2.0)  # the chrome's reflected room
            col = [0.25 + 0.55 * diffuse + 0.15 * band, 0.35 * diffuse + 0.12 * band, 0.18 * diffuse + 0.20 * band]
            col = [c + shine for c in col]
        # The faintly red glass in front.
        col = [col[0] * 0.9 + 0.08, col[1] * 0.85, col[2] * 0.85]
        # A diagonal glare across the glass.
        if abs((x - 0.5) + (y - 0.52) + 0.12) < 0.035:
            col = [c + 0.18 for c in col]
    return (clamp(col[0]), clamp(col[1]), clamp(col[2]), 1.0)


def render(size: int) -> bytes:
    """RGBA rows, top row first, supersampled."""
    ss = 4 if size <= 64 else 2
    out = bytearray()
    for j in range(size):
        for i in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sj in range(ss):
                for si in range(ss):
                    r, g, b, a = sample((i + (si + 0.5) / ss) / size, (j + (sj + 0.5) / ss) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = ss * ss
            alpha = acc[3] / n
            if alpha > 0:
                rgb = [acc[k] / acc[3] for k in range(3)]
            else:
                rgb = [0.0, 0.0, 0.0]
            out += bytes(round(255 * v) for v in (*rgb, alpha))
    return bytes(out)


def png(size: int, rgba: bytes) -> bytes:
    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def dib(size: int, rgba: bytes) -> bytes:
    """An icon image as Windows stores it: a 32-bit DIB, bottom row first, BGRA, whose
    header gives twice the height (the colour rows and the 1-bit AND mask)."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for y in reversed(range(size)):
        for x in range(size):
            r, g, b, a = rgba[(y * size + x) * 4:(y * size + x) * 4 + 4]
            colour += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in reversed(range(size)):
        row = bytearray(mask_row)
        for x in range(size):
            if rgba[(y * size + x) * 4 + 3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    return header + bytes(colour) + bytes(mask)


def ico(sizes: list[int]) -> bytes:
    images = []
    for s in sizes:
        rgba = render(s)
        images.append(png(s, rgba) if s >= 256 else dib(s, rgba))
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def main() -> int:
    ap = argparse.ArgumentParser(description="Draws the program's icon.")
    ap.add_argument("--ico", help="write a Windows icon (16, 32, 48, 256 pixels)")
    ap.add_argument("--png", help="write a PNG")
    ap.add_argument("--png-size", type=int, default=128, help="side of the PNG in pixels (default 128)")
    a = ap.parse_args()
    if not a.ico and not a.png:
        ap.error("nothing to write: give --ico and/or --png")
    try:
        if a.ico:
            with open(a.ico, "wb") as f:
                f.write(ico([16, 32, 48, 256]))
        if a.png:
            with open(a.png, "wb") as f:
                f.write(png(a.png_size, render(a.png_size)))
    except OSError as e:
        print(f"make-icon.py: {e.filename}: {e.strerror}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
