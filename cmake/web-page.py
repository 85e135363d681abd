#!/usr/bin/env python3
"""The web build's own page files, written at build time.

  web-page.py data RUN STAGE PAGE FIRST...
      Splits the run folder RUN in two. The files and folders FIRST (relative to RUN) are
      what the first frame reads: they go packed into PAGE/vitrelle.data, which the page
      fetches before the program starts (see "The first package" below), with
      /vitrelle-more.json. The rest goes into PAGE/vitrelle-more.HASH.data (the files one
      after the other, HASH from their bytes), which the page fetches after the first
      frame; /vitrelle-more.json names that file and lists its files in order. STAGE
      keeps the packing's key, so that an unchanged run folder is not packed again.
  web-page.py service-worker TEMPLATE PAGE
      Writes the build's list of files, each with its size and SHA-256, and a version made
      from it, twice: as PAGE/vitrelle-files.js (self.vitrelleFiles, for the page's
      progress and for what it hands the service worker) and inside PAGE/vitrelle-sw.js,
      written from TEMPLATE, so that a changed page is a changed service worker.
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
Undoing either gives the same bytes exactly. The WebP pictures are kept in STAGE/webp by
the hash of their rows, so that an unchanged picture is not encoded again (cwebp at its
best effort takes seconds a picture); `unpack` decodes them with dwebp (Debian's webp).

The same inputs give the same bytes.
"""

from __future__ import annotations

import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from concurrent.futures import ThreadPoolExecutor

SERVICE_WORKER = "vitrelle-sw.js"
FILE_LIST = "vitrelle-files.js"
MORE_INDEX = "vitrelle-more.json"
FIRST_PACKAGE = "vitrelle.data"
RUN_ROOT = "/vitrelle"
FILTERS = ("sub", "up", "grad")
CWEBP = ("cwebp", "-quiet", "-lossless", "-exact", "-z", "9", "-metadata", "none")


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


def packed_entry(path: str, data: bytes, cache: str | None = None) -> tuple[dict, bytes]:
    """The file's entry in the first package and its stored bytes (a BMP's rows as a WebP
    or filtered, the way that packs smallest)."""
    entry = {"path": path, "size": len(data)}
    rows = bmp_rows(data)
    if not rows:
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
    return zlib.compress(struct.pack("<I", len(index)) + index + b"".join(body for _, body in packed), 9)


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
    blob = b"".join(data for _, data in rest)
    name = f"vitrelle-more.{hashlib.sha256(blob).hexdigest()[:12]}.data"
    os.makedirs(page, exist_ok=True)
    for old in os.listdir(page):
        if old.startswith("vitrelle-more.") and old.endswith(".data") and old != name:
            os.remove(os.path.join(page, old))
    write_if_changed(os.path.join(page, name), blob)
    index = {"data": name, "size": len(blob), "files": [{"path": rel, "size": len(data)} for rel, data in rest]}
    listed = [(f"{RUN_ROOT}/{rel}", data) for rel, data in first_files]
    listed.append(("/" + MORE_INDEX, (json.dumps(index, indent=1) + "\n").encode()))
    # Choosing the filters takes seconds: an unchanged list packs to the same bytes.
    # The way of packing is part of the key: a package packed another way is packed again.
    key = hashlib.sha256(" ".join(("webp", *CWEBP, "filters", *FILTERS)).encode())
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


def build_list(page: str) -> dict:
    """Every file of the page but the service worker: {name: {"size", "sha256"}}."""
    out = {}
    for name in files_below(page):
        if name == SERVICE_WORKER or name.endswith(".tmp"):
            continue
        with open(os.path.join(page, name), "rb") as f:
            data = f.read()
        out[name] = {"size": len(data), "sha256": hashlib.sha256(data).hexdigest()}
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
            print("usage: web-page.py data RUN STAGE PAGE FIRST... | service-worker TEMPLATE PAGE | unpack PACKAGE DIR",
                  file=sys.stderr)
            return 2
    except OSError as e:
        fail(e.filename or "?", e.strerror or str(e))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
