#!/usr/bin/env python3
"""The web build's own page files, written at build time.

  web-page.py data RUN STAGE PAGE FIRST...
      Splits the run folder RUN in two. The files and folders FIRST (relative to RUN) are
      what the first frame reads: they go packed into PAGE/vitrelle.data, which the page
      fetches before the program starts (see "The first package" below), with
      /vitrelle-more.json. The rest goes into PAGE/vitrelle-more.HASH.data, which the page
      fetches after the first frame: one deflate stream (zlib format) of the files' stored
      bytes one after the other (a model text as "numbers", as in the first package),
      HASH from those bytes and the way of packing them; /vitrelle-more.json names that
      file, its inflated size, and lists its files in order ({"path", "size", "numbers"?}).
      STAGE keeps the packing's key, so that an unchanged run folder is not packed again.
  web-page.py tool JS WASM PAGE
      Writes the model tool (emscripten's JS and WebAssembly) as PAGE/vitrelle-model.data,
      packed as the program is (below); its worker script unpacks it.
  web-page.py service-worker TEMPLATE PAGE
      Writes the build's list of files, each with its size and SHA-256, and a version made
      from it, twice: as PAGE/vitrelle-files.js (self.vitrelleFiles, for the page's
      progress and for what it hands the service worker) and inside PAGE/vitrelle-sw.js,
      written from TEMPLATE, so that a changed page is a changed service worker. Files
      the page loads only on the user's demand (the clip's muxer) are marked "later": the
      worker keeps them when the page first fetches them, not when it installs.
  web-page.py program JS WASM PAGE
      Writes the program (emscripten's JS and WebAssembly) as PAGE/vitrelle-program.data,
      one deflate stream (zlib format) of a 4-byte little-endian length, that many bytes of
      the JS, then the WebAssembly. The page inflates it, runs the JS and compiles the
      code (vitrelle-load.js), so the program travels compressed whether or not the server
      compresses.
  web-page.py start-view SHOT RUN WxH OUT
      Draws the page's start view at WxH with vitrelle-shot (SHOT, run in the run folder
      RUN, at the start state: the start camera and model, the HUD laid out for the window
      RUN/config.ini gives, as the page's first frame has it) and writes it as the lossy WebP OUT, the picture the page shows in the canvas's
      place until the program's first frame.
  web-page.py unpack PACKAGE DIR
      Unpacks a first package into DIR (the page's own unpacking, for tests).

The first package is one deflate stream (zlib format, as the browser's
DecompressionStream('deflate') reads it) of: a 4-byte little-endian length, that many
bytes of JSON ({"files": [{"path", "size", "filter"? or "webp"?}]}, paths absolute in the
page's file system), then each file's stored bytes in that order. A BMP's header and
anything after its pixel rows are stored as they are; the rows themselves, whichever
packs smallest:
  - "webp": N: a 24-bit BMP's rows (no padding, or padding of zeros) as a lossless WebP
    of N bytes (cwebp -lossless -exact), its pixel rows in the order the file stores them;
    the browser decodes it (cmake's vitrelle-load.js) and writes the rows back. The stored
    file is then size - stride * rows + N bytes long.
  - "filter": the rows of a 24- or 32-bit BMP as the differences to a prediction from the
    pixels already written ("sub" the pixel to the left, "up" the one above, "grad" left
    + above - above-left; each byte mod 256, the first row and column predicted from
    zeros).
  - neither: the bytes as they are.
A text of numbers (a model text: lines of decimals between single spaces) may travel as
"numbers": N, N stored bytes (see numbers_of) that the page turns back into the text.
Undoing any of these gives the same bytes exactly. The WebP pictures are kept in STAGE/webp by
the hash of their rows, so that an unchanged picture is not encoded again (cwebp at its
best effort takes seconds a picture); `unpack` decodes them with dwebp (Debian's webp).

The deflate streams are made by zopfli (Debian's zopfli), which packs tighter than zlib
and is read by any inflater. The same inputs give the same bytes.
"""

from __future__ import annotations

import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from concurrent.futures import ThreadPoolExecutor

SERVICE_WORKER = "vitrelle-sw.js"
FILE_LIST = "vitrelle-files.js"
# Files the page loads only when the user asks for what they serve (the clip's muxer, when
# the first clip starts): listed with "later", which the service worker keeps once the
# page has fetched them, never on a first visit.
LATER = ("vitrelle-mux.js",)
MORE_INDEX = "vitrelle-more.json"
FIRST_PACKAGE = "vitrelle.data"
RUN_ROOT = "/vitrelle"
FILTERS = ("sub", "up", "grad")
CWEBP = ("cwebp", "-quiet", "-lossless", "-exact", "-z", "9", "-metadata", "none")
ZOPFLI = ("zopfli", "--zlib", "-c")
PROGRAM_PACKAGE = "vitrelle-program.data"
TOOL_PACKAGE = "vitrelle-model.data"
# The start view's picture: lossy and small (36 KB at a phone's 390x582, 98 KB at
# 1024x768), every pixel's colour its own (no chroma subsampling, which smears the HUD's
# thin letters; so JPEG, as lossy WebP always subsamples). A picture within the exact
# tolerance of a frame would be some 280 KB, too much for a slow link's first second.
START_VIEW = ("cjpeg", "-quality", "70", "-sample", "1x1", "-optimize", "-progressive")
# A number of a model text is kept as an integer count of millionths; any other token
# (more decimals, an exponent, "-0", "1.50") travels as it is written.
NUMBER_SCALE = 10 ** 6
NUMBER_LIMIT = 1 << 48
NUMBER = re.compile(rb"-?(0|[1-9][0-9]*)(\.[0-9]{1,6})?")


def fail(path: str, message: str) -> None:
    print(f"web-page.py: {path}: {message}", file=sys.stderr)
    sys.exit(1)


def files_below(root: str) -> list[str]:
    """Every regular file below root, as sorted '/'-separated relative paths."""
    out = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames.sort()
        for name in filenames:
            out.append(os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/"))
    return sorted(out)


def write_if_changed(path: str, data: bytes) -> None:
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def bmp_rows(data: bytes):
    """(offset, stride, rows, bytes per pixel) of a 24- or 32-bit uncompressed BMP's pixel
    rows, or None for any other file."""
    if len(data) < 54 or data[:2] != b"BM":
        return None
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bits, compression = struct.unpack_from("<HI", data, 28)
    if bits not in (24, 32) or compression not in (0, 3) or width <= 0 or height == 0:
        return None
    stride = (width * bits + 31) // 32 * 4
    rows = abs(height)
    if offset < 54 or offset + stride * rows > len(data):
        return None
    return offset, stride, rows, bits // 8


# Bytewise a - b mod 256 over whole byte strings at once: each byte in a 16-bit lane of a
# big integer, 256 added to a's lanes, so that no lane borrows from the next.
def _lanes(data: bytes, high: int = 0) -> int:
    spread = bytearray(2 * len(data))
    spread[0::2] = data
    if high:
        spread[1::2] = bytes([high]) * len(data)
    return int.from_bytes(spread, "little")


def _minus(a: bytes, b: bytes) -> bytes:
    return (_lanes(a, 1) - _lanes(b)).to_bytes(2 * len(a), "little")[0::2]


def _left(pixels: bytes, stride: int, rows: int, step: int) -> bytes:
    """Each byte's left neighbour one pixel back in its row (0 at a row's start)."""
    out = bytearray(len(pixels))
    out[step:] = pixels[:-step]
    zero = bytes(step)
    for y in range(rows):
        out[y * stride:y * stride + step] = zero
    return bytes(out)


def filtered(pixels: bytes, stride: int, rows: int, step: int, name: str) -> bytes:
    above = bytes(stride) + pixels[:-stride]
    if name == "sub":
        return _minus(pixels, _left(pixels, stride, rows, step))
    up = _minus(pixels, above)
    if name == "up":
        return up
    return _minus(up, _left(up, stride, rows, step))  # grad: x - left - above + above-left


def unfiltered(stored: bytes, stride: int, rows: int, step: int, name: str) -> bytes:
    """The inverse of filtered, byte by byte (the page's vitrelle-load.js does the same)."""
    out = bytearray(stored)
    for i in range(len(out)):
        x = i % stride
        left = out[i - step] if x >= step else 0
        up = out[i - stride] if i >= stride else 0
        upleft = out[i - stride - step] if x >= step and i >= stride else 0
        if name == "sub":
            out[i] = (out[i] + left) & 255
        elif name == "up":
            out[i] = (out[i] + up) & 255
        else:
            out[i] = (out[i] + left + up - upleft) & 255
    return bytes(out)


def _ppm_rows(data: bytes) -> bytes | None:
    """A 24-bit BMP's pixel rows as a binary PPM (RGB, the rows in the file's order), when
    the rows' padding holds only zeros, which is what writing the decoded rows back gives;
    else None."""
    rows = bmp_rows(data)
    if not rows or rows[3] != 3:
        return None
    offset, stride, count, _ = rows
    width = struct.unpack_from("<i", data, 18)[0]
    used = width * 3
    pixels = bytearray()
    for y in range(count):
        row = data[offset + y * stride:offset + (y + 1) * stride]
        if any(row[used:]):
            return None
        rgb = bytearray(used)
        rgb[0::3], rgb[1::3], rgb[2::3] = row[2:used:3], row[1:used:3], row[0:used:3]
        pixels += rgb
    return b"P6\n%d %d\n255\n" % (width, count) + bytes(pixels)


def webp_of(ppm: bytes, cache: str | None) -> bytes:
    """The lossless WebP of a PPM, from the cache when it holds it."""
    key = hashlib.sha256(b"\0".join(a.encode() for a in CWEBP) + b"\0" + ppm).hexdigest()
    kept = os.path.join(cache, key + ".webp") if cache else None
    if kept and os.path.isfile(kept):
        with open(kept, "rb") as f:
            return f.read()
    if not shutil.which(CWEBP[0]):
        fail(CWEBP[0], "not found: the pictures travel as WebP (the package webp, scripts/install-deps.sh web)")
    with tempfile.TemporaryDirectory() as tmp:
        src, out = os.path.join(tmp, "in.ppm"), os.path.join(tmp, "out.webp")
        with open(src, "wb") as f:
            f.write(ppm)
        done = subprocess.run([*CWEBP, src, "-o", out], capture_output=True, text=True)
        if done.returncode != 0:
            fail(CWEBP[0], done.stderr.strip() or f"exit {done.returncode}")
        with open(out, "rb") as f:
            webp = f.read()
    if kept:
        os.makedirs(cache, exist_ok=True)
        write_if_changed(kept, webp)
    return webp


def deflated(data: bytes) -> bytes:
    """data as one zlib stream, made by zopfli."""
    if not shutil.which(ZOPFLI[0]):
        fail(ZOPFLI[0], "not found: the page's packages are deflated by it (the package zopfli, scripts/install-deps.sh web)")
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in")
        with open(src, "wb") as f:
            f.write(data)
        done = subprocess.run([*ZOPFLI, src], capture_output=True)
    if done.returncode != 0:
        fail(ZOPFLI[0], done.stderr.decode(errors="replace").strip() or f"exit {done.returncode}")
    return done.stdout


def number_text(value: int) -> bytes:
    """How a number kept as millionths is written: no trailing zeros, no "." without
    decimals (what the page's vitrelle-load.js writes too)."""
    whole, part = divmod(abs(value), NUMBER_SCALE)
    decimals = (b"%06d" % part).rstrip(b"0")
    return (b"-" if value < 0 else b"") + b"%d" % whole + (b"." + decimals if decimals else b"")


def _number(token: bytes) -> int | None:
    if not NUMBER.fullmatch(token):
        return None
    whole, _, decimals = token.lstrip(b"-").partition(b".")
    value = int(whole) * NUMBER_SCALE + int(decimals.ljust(6, b"0") or b"0")
    value = -value if token.startswith(b"-") else value
    return value if abs(value) < NUMBER_LIMIT and number_text(value) == token else None


def _varint(out: bytearray, n: int) -> None:
    while n >= 128:
        out.append(n & 127 | 128)
        n >>= 7
    out.append(n)


def numbers_of(data: bytes) -> bytes:
    """A text as numbers: its lines (split at each "\n") and their tokens (split at each
    " ") in three parts, written one after the other behind two varints (7 bits a byte,
    low first), the count of lines and the length of the second part:
      1. each line's count of tokens, a varint each;
      2. each token, a varint each: a number as 4 d (d >= 0) or -4 d - 2 (d < 0), d being
         its millionths less those of the last number in the same column of a line with as
         many tokens (0 at first); any other token as 2 n + 1, n its length;
      3. the bytes of those other tokens, one after the other.
    Joined again with the same separators, the tokens give the text exactly."""
    lines = data.split(b"\n")
    shape, codes, others = bytearray(), bytearray(), bytearray()
    last = {}
    for line in lines:
        tokens = line.split(b" ")
        _varint(shape, len(tokens))
        for column, token in enumerate(tokens):
            value = _number(token)
            if value is None:
                _varint(codes, 2 * len(token) + 1)
                others += token
                continue
            d = value - last.get((len(tokens), column), 0)
            last[(len(tokens), column)] = value
            _varint(codes, 4 * d if d >= 0 else -4 * d - 2)
    head = bytearray()
    _varint(head, len(lines))
    _varint(head, len(codes))
    return bytes(head + shape + codes + others)


def numbers_text(stored: bytes) -> bytes:
    """The inverse of numbers_of."""
    at = 0

    def varint() -> int:
        nonlocal at
        n, shift = 0, 0
        while True:
            if at >= len(stored):
                raise ValueError("a text of numbers cut short")
            b = stored[at]
            at += 1
            n |= (b & 127) << shift
            shift += 7
            if b < 128:
                return n

    line_count = varint()
    code_length = varint()
    shape = [varint() for _ in range(line_count)]
    code_end = at + code_length
    other = code_end
    last = {}
    lines = []
    for count in shape:
        tokens = []
        for column in range(count):
            code = varint()
            if code & 1:
                n = code >> 1
                tokens.append(stored[other:other + n])
                other += n
                continue
            z = code >> 1
            value = last.get((count, column), 0) + (z >> 1 if not z & 1 else -((z + 1) >> 1))
            last[(count, column)] = value
            tokens.append(number_text(value))
        lines.append(b" ".join(tokens))
    if at != code_end or other != len(stored):
        raise ValueError("a text of numbers of another length than it says")
    return b"\n".join(lines)


def packed_entry(path: str, data: bytes, cache: str | None = None) -> tuple[dict, bytes]:
    """The file's entry in the first package and its stored bytes (a BMP's rows as a WebP
    or filtered, the way that packs smallest)."""
    entry = {"path": path, "size": len(data)}
    rows = bmp_rows(data)
    if not rows:
        numbers = numbers_of(data)
        if len(zlib.compress(numbers, 9)) < len(zlib.compress(data, 9)):
            entry["numbers"] = len(numbers)
            return entry, numbers
        return entry, data
    offset, stride, count, step = rows
    end = offset + stride * count
    pixels = data[offset:end]
    best, best_size = None, len(zlib.compress(pixels, 9))
    for name in FILTERS:
        candidate = filtered(pixels, stride, count, step, name)
        size = len(zlib.compress(candidate, 9))
        if size < best_size:
            best, best_size = ("filter", name, candidate), size
    ppm = _ppm_rows(data)
    if ppm is not None:
        webp = webp_of(ppm, cache)
        if len(webp) < best_size:
            best = ("webp", len(webp), webp)
    if not best:
        return entry, data
    entry[best[0]] = best[1]
    return entry, data[:offset] + best[2] + data[end:]


def pack_first(files: list[tuple[str, bytes]], cache: str | None = None) -> bytes:
    # The pictures are encoded two at a time (cwebp runs beside this script).
    with ThreadPoolExecutor(max_workers=2) as pool:
        packed = list(pool.map(lambda f: packed_entry(f[0], f[1], cache), files))
    entries = [entry for entry, _ in packed]
    index = json.dumps({"files": entries}, separators=(",", ":")).encode()
    return deflated(struct.pack("<I", len(index)) + index + b"".join(body for _, body in packed))


def _webp_rows(webp: bytes, width: int, count: int, stride: int) -> bytes:
    """The BMP rows of a WebP made by _ppm_rows, decoded by dwebp."""
    with tempfile.TemporaryDirectory() as tmp:
        src, out = os.path.join(tmp, "in.webp"), os.path.join(tmp, "out.ppm")
        with open(src, "wb") as f:
            f.write(webp)
        done = subprocess.run(["dwebp", "-quiet", "-ppm", src, "-o", out], capture_output=True, text=True)
        if done.returncode != 0:
            raise ValueError(f"dwebp: {done.stderr.strip() or done.returncode}")
        with open(out, "rb") as f:
            ppm = f.read()
    header = b"P6\n%d %d\n255\n" % (width, count)
    if not ppm.startswith(header) or len(ppm) != len(header) + width * 3 * count:
        raise ValueError("a picture of another size than its header says")
    rgb = ppm[len(header):]
    out = bytearray(stride * count)
    for y in range(count):
        line = rgb[y * width * 3:(y + 1) * width * 3]
        at = y * stride
        out[at:at + width * 3:3], out[at + 1:at + width * 3:3], out[at + 2:at + width * 3:3] = line[2::3], line[1::3], line[0::3]
    return bytes(out)


def unpack_first(package: bytes) -> list[tuple[str, bytes]]:
    raw = zlib.decompress(package)
    (length,) = struct.unpack_from("<I", raw, 0)
    entries = json.loads(raw[4:4 + length])["files"]
    at = 4 + length
    out = []
    for entry in entries:
        if "webp" in entry:
            head = raw[at:at + 54]
            offset = struct.unpack_from("<I", head, 10)[0]
            width, height = struct.unpack_from("<ii", head, 18)
            stride, count = (width * 3 + 3) // 4 * 4, abs(height)
            stored = entry["size"] - stride * count + entry["webp"]
            body = raw[at:at + stored]
            at += stored
            webp = body[offset:offset + entry["webp"]]
            body = body[:offset] + _webp_rows(webp, width, count, stride) + body[offset + entry["webp"]:]
        elif "numbers" in entry:
            body = numbers_text(raw[at:at + entry["numbers"]])
            at += entry["numbers"]
        else:
            body = raw[at:at + entry["size"]]
            at += entry["size"]
        if len(body) != entry["size"]:
            raise ValueError(f"{entry['path']}: shorter than its list says")
        if "filter" in entry:
            offset, stride, count, step = bmp_rows(body)
            end = offset + stride * count
            body = body[:offset] + unfiltered(body[offset:end], stride, count, step, entry["filter"]) + body[end:]
        out.append((entry["path"], body))
    return out


def split_data(run: str, stage: str, page: str, first: list[str]) -> None:
    if not os.path.isfile(os.path.join(run, "config.ini")):
        fail(run, "no run folder (config.ini is missing)")
    everything = files_below(run)
    is_first = lambda rel: any(rel == f or rel.startswith(f.rstrip("/") + "/") for f in first)
    for f in first:
        if not any(rel == f or rel.startswith(f.rstrip("/") + "/") for rel in everything):
            fail(os.path.join(run, f), "not in the run folder")
    first_files, rest = [], []
    for rel in everything:
        with open(os.path.join(run, rel), "rb") as f:
            data = f.read()
        (first_files if is_first(rel) else rest).append((rel, data))
    stored = [packed_entry(rel, data) if not bmp_rows(data) else ({"path": rel, "size": len(data)}, data)
              for rel, data in rest]
    blob = b"".join(body for _, body in stored)
    way = " ".join(("numbers", str(NUMBER_SCALE), "deflate", *ZOPFLI)).encode()
    digest = hashlib.sha256(way + b"\0" + blob).hexdigest()
    name = f"vitrelle-more.{digest[:12]}.data"
    os.makedirs(page, exist_ok=True)
    for old in os.listdir(page):
        if old.startswith("vitrelle-more.") and old.endswith(".data") and old != name:
            os.remove(os.path.join(page, old))
    # The name says what it holds: a package already written is not deflated again.
    if not os.path.isfile(os.path.join(page, name)):
        write_if_changed(os.path.join(page, name), deflated(blob))
    index = {"data": name, "size": len(blob), "files": [entry for entry, _ in stored]}
    listed = [(f"{RUN_ROOT}/{rel}", data) for rel, data in first_files]
    listed.append(("/" + MORE_INDEX, (json.dumps(index, indent=1) + "\n").encode()))
    # Choosing the filters takes seconds: an unchanged list packs to the same bytes.
    # The way of packing is part of the key: a package packed another way is packed again.
    key = hashlib.sha256(" ".join(("webp", *CWEBP, "filters", *FILTERS, "numbers", str(NUMBER_SCALE),
                                   "deflate", *ZOPFLI)).encode())
    for path, data in listed:
        key.update(path.encode() + b"\0" + hashlib.sha256(data).digest())
    key_file = os.path.join(stage, FIRST_PACKAGE + ".key")
    target = os.path.join(page, FIRST_PACKAGE)
    os.makedirs(stage, exist_ok=True)
    try:
        with open(key_file) as f:
            if f.read() == key.hexdigest() and os.path.isfile(target):
                return
    except FileNotFoundError:
        pass
    write_if_changed(target, pack_first(listed, os.path.join(stage, "webp")))
    write_if_changed(key_file, key.hexdigest().encode())


def write_program(js: str, wasm: str, page: str, package: str = PROGRAM_PACKAGE) -> None:
    with open(js, "rb") as f:
        script = f.read()
    with open(wasm, "rb") as f:
        code = f.read()
    payload = struct.pack("<I", len(script)) + script + code
    target = os.path.join(page, package)
    try:
        with open(target, "rb") as f:
            if zlib.decompress(f.read()) == payload:
                return
    except (FileNotFoundError, zlib.error):
        pass
    os.makedirs(page, exist_ok=True)
    write_if_changed(target, deflated(payload))
    # It travels only packed: copies of an older build's would be listed as the page's
    # files.
    for old in (os.path.basename(js).replace(".min.js", ".js"), os.path.basename(wasm)):
        if os.path.exists(os.path.join(page, old)):
            os.remove(os.path.join(page, old))


def configured_window(config: str) -> str:
    """The window size of config.ini's [MAIN] width= and height=, as WxH."""
    import configparser
    parser = configparser.ConfigParser(inline_comment_prefixes=(";",), interpolation=None)
    try:
        with open(config, encoding="cp1251") as f:
            parser.read_file(f)
        width, height = parser.getint("MAIN", "width"), parser.getint("MAIN", "height")
    except (configparser.Error, ValueError) as e:
        fail(config, f"no window size ({e})")
    return f"{width}x{height}"


def start_view(shot: str, run: str, size: str, out: str) -> None:
    if not re.fullmatch(r"[1-9][0-9]{0,4}x[1-9][0-9]{0,4}", size):
        fail(size, "not a size WxH")
    for tool, package in ((START_VIEW[0], "libjpeg-turbo-progs"), ("cwebp", "webp"), ("dwebp", "webp")):
        if not shutil.which(tool):
            fail(tool, f"not found: the start view is made with it (the package {package}, scripts/install-deps.sh web)")
    window = configured_window(os.path.join(run, "config.ini"))
    with tempfile.TemporaryDirectory() as tmp:
        png, lossless, ppm = (os.path.join(tmp, name) for name in ("start.png", "start.webp", "start.ppm"))
        # vitrelle-shot writes PNG, cjpeg reads PPM: the pixels go across through the WebP
        # tools the build has anyway, lossless both ways.
        steps = ([shot, "--size", size, "--window", window, "--out", png],
                 ["cwebp", "-quiet", "-lossless", "-exact", "-z", "0", png, "-o", lossless],
                 ["dwebp", "-quiet", "-ppm", lossless, "-o", ppm],
                 [*START_VIEW, "-outfile", os.path.join(tmp, "start.jpg"), ppm])
        for step in steps:
            done = subprocess.run(step, cwd=run, capture_output=True, text=True)
            if done.returncode != 0:
                fail(step[0], done.stderr.strip() or f"exit {done.returncode}")
        with open(os.path.join(tmp, "start.jpg"), "rb") as f:
            write_if_changed(out, f.read())
    # Drawn again: newer than what it was drawn from, even when its bytes are the same.
    os.utime(out)


def build_list(page: str) -> dict:
    """Every file of the page but the service worker: {name: {"size", "sha256"}}."""
    out = {}
    for name in files_below(page):
        if name == SERVICE_WORKER or name.endswith(".tmp"):
            continue
        with open(os.path.join(page, name), "rb") as f:
            data = f.read()
        out[name] = {"size": len(data), "sha256": hashlib.sha256(data).hexdigest()}
        if name in LATER:
            out[name]["later"] = True
    return out


def service_worker(template: str, page: str) -> None:
    with open(template, encoding="utf-8") as f:
        text = f.read()
    for mark in ("@VERSION@", "@FILES@"):
        if mark not in text:
            fail(template, f"no {mark} in the template")
    listed = build_list(page)
    listed.pop(FILE_LIST, None)
    version = hashlib.sha256(json.dumps(listed, sort_keys=True).encode()).hexdigest()[:16]
    both = {"version": version, "files": listed}
    page_list = ("// The build's files, written by the build: the size and SHA-256 of each, and the\n"
                 "// build's version (made from them).\n"
                 f"self.vitrelleFiles = {json.dumps(both, indent=1, sort_keys=True)};\n").encode()
    write_if_changed(os.path.join(page, FILE_LIST), page_list)
    listed[FILE_LIST] = {"size": len(page_list), "sha256": hashlib.sha256(page_list).hexdigest()}
    text = text.replace("@VERSION@", version).replace(
        "@FILES@", json.dumps(listed, indent=1, sort_keys=True))
    write_if_changed(os.path.join(page, SERVICE_WORKER), text.encode())


def main(argv: list[str]) -> int:
    if len(argv) > 1 and argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    try:
        if len(argv) >= 5 and argv[1] == "data":
            split_data(argv[2], argv[3], argv[4], argv[5:])
        elif len(argv) == 5 and argv[1] == "program":
            write_program(argv[2], argv[3], argv[4])
        elif len(argv) == 5 and argv[1] == "tool":
            write_program(argv[2], argv[3], argv[4], TOOL_PACKAGE)
        elif len(argv) == 6 and argv[1] == "start-view":
            start_view(argv[2], argv[3], argv[4], argv[5])
        elif len(argv) == 4 and argv[1] == "service-worker":
            service_worker(argv[2], argv[3])
        elif len(argv) == 4 and argv[1] == "unpack":
            with open(argv[2], "rb") as f:
                package = f.read()
            try:
                files = unpack_first(package)
            except (zlib.error, ValueError, KeyError, TypeError, struct.error) as e:
                fail(argv[2], f"not a first package ({e})")
            for path, data in files:
                out = os.path.join(argv[3], path.lstrip("/"))
                os.makedirs(os.path.dirname(out), exist_ok=True)
                with open(out, "wb") as f:
                    f.write(data)
        else:
            print("usage: web-page.py data RUN STAGE PAGE FIRST... | program JS WASM PAGE | tool JS WASM PAGE | service-worker TEMPLATE PAGE"
                  " | start-view SHOT RUN WxH OUT | unpack PACKAGE DIR",
                  file=sys.stderr)
            return 2
    except OSError as e:
        fail(e.filename or "?", e.strerror or str(e))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
