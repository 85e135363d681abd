#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every suite through ctest:
# unit and GL tests (OSMesa), end-to-end tests of both binaries (Xvfb, Wine), the web
# page in headless Chromium, both packages as a user unpacks them, a sanitizer soak and
# leak check, and short fuzz runs.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test
python3 scripts/check-includes.py   # includes point down the layers (src/README.md); also a ctest

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVITRELLE_TESTS=ON >/dev/null
cmake --build build -j "$jobs"   # also writes the run directory build/run

# The Windows exe, cross-built with mingw-w64, and its package.
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
cmake --build build-windows -j "$jobs"
./package.sh windows   # dist/vitrelle-windows.zip, run under Wine by the package test
./package.sh linux     # dist/vitrelle-linux.tar.gz, unpacked and started by its own test

# The web page: the program and its model tool built with emscripten into build-web/page
# (Debian's emcc finds its JavaScript modules through NODE_PATH), and the browser tests'
# modules from their lock file.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null 2>&1
cmake --build build-web -j "$jobs"
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)

# The fuzz targets: clang with libFuzzer, ASan and UBSan (only the targets themselves).
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVITRELLE_TESTS=OFF -DVITRELLE_FUZZ=ON >/dev/null
fuzz_targets=$(for f in fuzz/*_fuzz.cpp; do basename "$f" .cpp; done)
# shellcheck disable=SC2086
cmake --build build/fuzz -j "$jobs" --target $fuzz_targets

# The sanitizer tree (ASan + UBSan) for the soak and leak runs.
scripts/soak-ci.sh

cd build
ctest --output-on-failure -j "$jobs"
