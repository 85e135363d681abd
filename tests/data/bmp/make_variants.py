#!/usr/bin/env python3
"""Writes the BMP variant files of the image loader's table test, byte by byte: the
forms a picture editor may save (colour tables of 1, 4 and 8 bits under the old 12-byte
and the newer headers, RLE8 and RLE4 streams, 16, 24 and 32 bits per pixel) and broken
ones that must be refused. variants.txt lists each file with "loads" or "refused"; a file
that loads has NAME.ppm beside it with the exact picture (top row first).

usage: make_variants.py [DIR]          write the files into DIR (default: beside this script)
       make_variants.py --check [DIR]  exit 1 unless DIR holds exactly what would be written
"""

from __future__ import annotations

import struct
import sys
import tempfile
from pathlib import Path

W, H = 7, 5  # odd width: rows need padding, RLE4 rows end on half a byte


def palette(n: int) -> list[tuple[int, int, int]]:
    """n distinct colours; entry 0 is the colour of pixels an RLE stream skips."""
    return [((i * 37 + 11) % 256, (i * 91 + 7) % 256, (255 - i * 53) % 256) for i in range(n)]


def file_header(data_offset: int, total: int) -> bytes:
    return b"BM" + struct.pack("<IHHI", total, 0, 0, data_offset)


def info_header(size: int, w: int, h: int, bpp: int, compression: int = 0, used: int = 0,
                image_size: int = 0) -> bytes:
    head = struct.pack("<IiiHHIIiiII", size, w, h, 1, bpp, compression, image_size, 2835, 2835, used, 0)
    return head + bytes(size - 40)  # V4/V5 fields left zero: no colour space


def core_header(w: int, h: int, bpp: int) -> bytes:
    return struct.pack("<IHHHH", 12, w, h, 1, bpp)


def table(colours, entry: int) -> bytes:
    return b"".join(bytes((b, g, r)) + bytes(entry - 3) for r, g, b in colours)


def pack_rows(grid: list[list[int]], bpp: int, top_down: bool = False) -> bytes:
    """Uncompressed rows of indices, padded to 4 bytes, bottom row first unless top_down."""
    out = b""
    rows = grid if top_down else list(reversed(grid))
    for row in rows:
        bits = "".join(format(v, f"0{bpp}b") for v in row)
        bits += "0" * (-len(bits) % 32)
        out += int(bits, 2).to_bytes(len(bits) // 8, "big") if bits else b""
    return out


def bmp(header: bytes, colour_table: bytes, pixels: bytes, offset: int | None = None) -> bytes:
    data_offset = 14 + len(header) + len(colour_table) if offset is None else offset
    body = header + colour_table
    body += bytes(max(0, data_offset - 14 - len(body)))
    return file_header(data_offset, data_offset + len(pixels)) + body[:data_offset - 14] + pixels


def rle_encode(grid: list[list[int]], nibbles: bool) -> bytes:
    """A stream as Windows' tools write one: per row (bottom first) runs of equal pixels
    (RLE4 also runs of two alternating ones), literal blocks for the rest, end of row,
    then end of picture."""
    out = bytearray()
    for row in reversed(grid):
        x = 0
        while x < len(row):
            n = 1
            if nibbles:
                while x + n < len(row) and row[x + n] == row[x + n - 2 if n >= 2 else x]:
                    if n == 1 and row[x + 1] != row[x] and x + 2 < len(row) and row[x + 2] != row[x]:
                        break
                    n += 1
            else:
                while x + n < len(row) and row[x + n] == row[x]:
                    n += 1
            if n >= 2 or len(row) - x < 3:
                n = max(n, 1)
                second = row[x + 1] if nibbles and n >= 2 else row[x]
                out += bytes((n, (row[x] << 4 | second) if nibbles else row[x]))
                x += n
                continue
            lit = row[x:x + 3]  # a literal block of three, the shortest there is
            if nibbles:
                data = bytes((lit[0] << 4 | lit[1], lit[2] << 4))
            else:
                data = bytes(lit)
            out += bytes((0, 3)) + data + bytes(len(data) % 2)
            x += 3
        out += b"\0\0"
    return bytes(out + b"\0\1")


def colours_of(grid, pal):
    return [[pal[v] for v in row] for row in grid]


def grid_of(f) -> list[list[int]]:
    return [[f(x, y) for x in range(W)] for y in range(H)]  # top row first


def variants():
    """(name, bytes, expected picture as rows of RGB top first, or None when refused, what)."""
    p2, p16, p256 = palette(2), palette(16), palette(256)
    g1 = grid_of(lambda x, y: (x + y + x // 3) % 2)
    g4 = grid_of(lambda x, y: (x * 3 + y * 5) % 16)  # reaches the table's last entries
    g8 = grid_of(lambda x, y: 255 - (x * 7 + y * 11) % 40)  # the last 40 entries
    g8_20 = grid_of(lambda x, y: (x * 7 + y * 11) % 20)
    g6 = grid_of(lambda x, y: (x + 2 * y) % 6)
    # Runs and literals: three equal pixels, then changes.
    runs8 = grid_of(lambda x, y: [200, 200, 200, 17, 18, 19, 255][x] if y % 2 == 0 else [5, 5, 5, 5, 5, 6, 6][x] + y)
    runs4 = grid_of(lambda x, y: [1, 2, 1, 2, 1, 15, 15][x] if y % 2 == 0 else [9, 9, 9, 3, 4, 5, 14][x])

    yield ("core_pal1", bmp(core_header(W, H, 1), table(p2, 3), pack_rows(g1, 1)), colours_of(g1, p2),
           "12-byte header, 1 bit, two 3-byte entries")
    yield ("core_pal4", bmp(core_header(W, H, 4), table(p16, 3), pack_rows(g4, 4)), colours_of(g4, p16),
           "12-byte header, 4 bits, 16 entries, the last ones used")
    yield ("core_pal8", bmp(core_header(W, H, 8), table(p256, 3), pack_rows(g8, 8)), colours_of(g8, p256),
           "12-byte header, 8 bits, 256 entries, the last ones used")
    yield ("core_pal4_short_table", bmp(core_header(W, H, 4), table(p16[:6], 3), pack_rows(g6, 4)),
           colours_of(g6, p16), "12-byte header, 4 bits, a table of 6 entries ending at the pixels")
    yield ("info_pal1", bmp(info_header(40, W, H, 1), table(p2, 4), pack_rows(g1, 1)), colours_of(g1, p2),
           "40-byte header, 1 bit")
    yield ("info_pal4_top_down", bmp(info_header(40, W, -H, 4), table(p16, 4), pack_rows(g4, 4, top_down=True)),
           colours_of(g4, p16), "40-byte header, 4 bits, rows top-down")
    yield ("info_pal8", bmp(info_header(40, W, H, 8), table(p256, 4), pack_rows(g8, 8)), colours_of(g8, p256),
           "40-byte header, 8 bits, full table")
    yield ("info_pal8_20_used", bmp(info_header(40, W, H, 8, used=20), table(p256[:20], 4), pack_rows(g8_20, 8)),
           colours_of(g8_20, p256), "40-byte header, 8 bits, 20 colours used")
    yield ("v5_pal8", bmp(info_header(124, W, H, 8), table(p256, 4), pack_rows(g8, 8)), colours_of(g8, p256),
           "124-byte header, 8 bits")

    s8 = rle_encode(runs8, nibbles=False)
    yield ("rle8", bmp(info_header(40, W, H, 8, 1, image_size=len(s8)), table(p256, 4), s8),
           colours_of(runs8, p256), "RLE8: runs, literal blocks, end of each row, end of picture")
    s4 = rle_encode(runs4, nibbles=True)
    yield ("rle4", bmp(info_header(40, W, H, 4, 2, image_size=len(s4)), table(p16, 4), s4),
           colours_of(runs4, p16), "RLE4: alternating runs, odd literal blocks, end of each row and picture")

    # Skips: a delta, an early end of row and an early end of picture leave colour 0.
    skip = [[0] * W for _ in range(H)]
    for x in range(3):
        skip[H - 1][x] = 5
    for x in (5, 6):
        skip[H - 2][x] = 7
    for x in range(W):
        skip[H - 4][x] = 9
    d8 = bytes((3, 5, 0, 2, 2, 1, 2, 7, 0, 0, 0, 0, 7, 9, 0, 1))
    yield ("rle8_delta_and_skips", bmp(info_header(40, W, H, 8, 1), table(p256, 4), d8), colours_of(skip, p256),
           "RLE8: a delta, a row ended early, the picture ended early")
    d4 = bytes((3, 0x55, 0, 2, 2, 1, 2, 0x77, 0, 0, 0, 0, 7, 0x99, 0, 1))
    yield ("rle4_delta_and_skips", bmp(info_header(40, W, H, 4, 2), table(p16, 4), d4), colours_of(skip, p16),
           "RLE4: a delta, a row ended early, the picture ended early")

    rgb = [[(10 + 35 * x, 20 + 45 * y, 200 - 9 * x - 13 * y) for x in range(W)] for y in range(H)]

    def rgb_rows(bpp: int) -> bytes:
        out = b""
        for row in reversed(rgb):
            line = b""
            for r, g, b in row:
                if bpp == 24:
                    line += bytes((b, g, r))
                elif bpp == 32:
                    line += bytes((b, g, r, 0))
                else:
                    line += struct.pack("<H", (r >> 3) << 10 | (g >> 3) << 5 | b >> 3)
            out += line + bytes(-len(line) % 4)
        return out

    def five_bits(c: int) -> int:  # 5 bits widened back to 8 by repeating the high bits
        v = c >> 3
        return (v << 3) | (v >> 2)

    yield ("core_rgb24", bmp(core_header(W, H, 24), b"", rgb_rows(24)), rgb, "12-byte header, 24 bits")
    yield ("info_rgb24", bmp(info_header(40, W, H, 24), b"", rgb_rows(24)), rgb, "40-byte header, 24 bits")
    yield ("info_rgb32", bmp(info_header(40, W, H, 32), b"", rgb_rows(32)), rgb, "40-byte header, 32 bits")
    yield ("info_rgb16", bmp(info_header(40, W, H, 16), b"", rgb_rows(16)),
           [[tuple(five_bits(c) for c in px) for px in row] for row in rgb], "40-byte header, 16 bits (5-5-5)")

    # Refused: streams that leave the picture or end early, and tables that are not there.
    def rle8_file(stream: bytes, height: int = H, bpp: int = 8, compression: int = 1) -> bytes:
        return bmp(info_header(40, W, height, bpp, compression), table(p256 if bpp == 8 else p16, 4), stream)

    yield ("rle8_run_past_row", rle8_file(bytes((8, 1, 0, 1))), None, "RLE8: a run of 8 in a row of 7")
    yield ("rle8_literal_past_row", rle8_file(bytes((5, 1, 0, 3, 1, 2, 3, 0, 0, 1))), None,
           "RLE8: a literal block running past the row's end")
    yield ("rle8_delta_out", rle8_file(bytes((0, 2, 1, 5, 1, 1, 0, 1))), None, "RLE8: a delta above the picture")
    yield ("rle8_rows_past_top", rle8_file(bytes((7, 1, 0, 0) * H + (1, 1, 0, 1))), None,
           "RLE8: a run after the last row")
    yield ("rle8_truncated", rle8_file(rle_encode(runs8, False)[:-6]), None, "RLE8: stream cut before its end")
    yield ("rle8_no_end_of_picture", rle8_file(rle_encode(runs8, False)[:-2]), None,
           "RLE8: every row, but no end-of-picture mark")
    yield ("rle8_cut_literal", rle8_file(bytes((0, 5, 1, 2))), None, "RLE8: a literal block cut off")
    yield ("rle8_cut_delta", rle8_file(bytes((0, 2, 1))), None, "RLE8: a delta cut off")
    yield ("rle8_top_down", rle8_file(rle_encode(runs8, False), height=-H), None, "RLE8 with rows top-down")
    yield ("rle8_on_4_bits", rle8_file(rle_encode(runs4, True), bpp=4, compression=1), None,
           "RLE8 claimed for 4 bits per pixel")
    yield ("rle4_literal_past_row", rle8_file(bytes((4, 0x11, 0, 5, 0x12, 0x34, 0x50, 0)), bpp=4, compression=2),
           None, "RLE4: a literal block running past the row's end")
    yield ("rle4_truncated", rle8_file(rle_encode(runs4, True)[:-5], bpp=4, compression=2), None,
           "RLE4: stream cut before its end")
    yield ("core_pal8_no_table", bmp(core_header(W, H, 8), b"", pack_rows(g8, 8)), None,
           "12-byte header, 8 bits, no table before the pixels")
    yield ("info_pal8_table_past_pixels",
           bmp(info_header(40, W, H, 8, used=256), table(p256[:4], 4), pack_rows(g8_20, 8)), None,
           "40-byte header: 256 colours used, room for 4")


def ppm(rows) -> bytes:
    return f"P6\n{len(rows[0])} {len(rows)}\n255\n".encode() + bytes(c for row in rows for px in row for c in px)


def write_all(out: Path) -> None:
    out.mkdir(parents=True, exist_ok=True)
    lines = []
    for name, data, expected, what in variants():
        (out / f"{name}.bmp").write_bytes(data)
        if expected is not None:
            (out / f"{name}.ppm").write_bytes(ppm(expected))
        lines.append(f"{name} {'loads' if expected is not None else 'refused'} {what}")
    (out / "variants.txt").write_text(
        "# name, loads or refused, what it is; made by make_variants.py\n" + "\n".join(lines) + "\n")


def main(argv: list[str]) -> int:
    check = bool(argv) and argv[0] == "--check"
    args = argv[1:] if check else argv
    target = Path(args[0]) if args else Path(__file__).resolve().parent
    if not check:
        write_all(target)
        return 0
    with tempfile.TemporaryDirectory() as tmp:
        write_all(Path(tmp))
        made = {p.name: p.read_bytes() for p in Path(tmp).iterdir()}
    have = {p.name: p.read_bytes() for p in target.iterdir() if p.suffix in (".bmp", ".ppm", ".txt")}
    wrong = sorted(n for n in made.keys() | have.keys() if made.get(n) != have.get(n))
    if wrong:
        print(f"make_variants.py: {target}: differs from what the script writes: {', '.join(wrong)}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
