#!/usr/bin/env python3
"""The web build's own page files, written at build time.

  web-page.py data RUN STAGE PAGE FIRST...
      Splits the run folder RUN in two. The files and folders FIRST (relative to RUN) are
      what the first frame reads: they are copied to STAGE/first, which the link packs
      into vitrelle.data. The rest goes into PAGE/vitrelle-more.HASH.data (the files one
      after the other, HASH from their bytes), which the page fetches after the first
      frame; STAGE/vitrelle-more.json names that file and lists its files in order.
  web-page.py service-worker TEMPLATE PAGE
      Writes PAGE/vitrelle-sw.js from TEMPLATE: the list of the page's files and a
      version made from their names and bytes, so that a changed page is a changed
      service worker, which the browser installs in place of the old one.

Standard library only; the same inputs give the same bytes.
"""

from __future__ import annotations

import hashlib
import json
import os
import shutil
import sys

SERVICE_WORKER = "vitrelle-sw.js"
MORE_INDEX = "vitrelle-more.json"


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


def split_data(run: str, stage: str, page: str, first: list[str]) -> None:
    if not os.path.isfile(os.path.join(run, "config.ini")):
        fail(run, "no run folder (config.ini is missing)")
    everything = files_below(run)
    is_first = lambda rel: any(rel == f or rel.startswith(f.rstrip("/") + "/") for f in first)
    for f in first:
        if not any(rel == f or rel.startswith(f.rstrip("/") + "/") for rel in everything):
            fail(os.path.join(run, f), "not in the run folder")
    first_dir = os.path.join(stage, "first")
    shutil.rmtree(first_dir, ignore_errors=True)
    rest = []
    for rel in everything:
        if is_first(rel):
            os.makedirs(os.path.dirname(os.path.join(first_dir, rel)), exist_ok=True)
            shutil.copyfile(os.path.join(run, rel), os.path.join(first_dir, rel))
        else:
            rest.append(rel)
    blob = bytearray()
    listed = []
    for rel in rest:
        with open(os.path.join(run, rel), "rb") as f:
            data = f.read()
        listed.append({"path": rel, "size": len(data)})
        blob += data
    name = f"vitrelle-more.{hashlib.sha256(blob).hexdigest()[:12]}.data"
    os.makedirs(page, exist_ok=True)
    for old in os.listdir(page):
        if old.startswith("vitrelle-more.") and old.endswith(".data") and old != name:
            os.remove(os.path.join(page, old))
    write_if_changed(os.path.join(page, name), bytes(blob))
    index = {"data": name, "size": len(blob), "files": listed}
    write_if_changed(os.path.join(stage, MORE_INDEX), (json.dumps(index, indent=1) + "\n").encode())


def service_worker(template: str, page: str) -> None:
    with open(template, encoding="utf-8") as f:
        text = f.read()
    for mark in ("@VERSION@", "@FILES@"):
        if mark not in text:
            fail(template, f"no {mark} in the template")
    names = [n for n in files_below(page) if n != SERVICE_WORKER and not n.endswith(".tmp")]
    digest = hashlib.sha256()
    for name in names:
        digest.update(name.encode() + b"\0")
        with open(os.path.join(page, name), "rb") as f:
            digest.update(hashlib.sha256(f.read()).digest())
    text = text.replace("@VERSION@", digest.hexdigest()[:16]).replace("@FILES@", json.dumps(names))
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
        else:
            print("usage: web-page.py data RUN STAGE PAGE FIRST... | service-worker TEMPLATE PAGE", file=sys.stderr)
            return 2
    except OSError as e:
        fail(e.filename or "?", e.strerror or str(e))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
