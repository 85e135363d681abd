#!/usr/bin/env bash
# Builds the sanitizer tree build/asan (ASan + UBSan): the program, its run directory and
# the unit tests, for the soak and leak tests that ctest runs from build/.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake -S . -B build/asan -G Ninja -DVITRELLE_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVITRELLE_TESTS=ON >/dev/null
cmake --build build/asan -j "$jobs" --target vitrelle run-data vitrelle_tests
