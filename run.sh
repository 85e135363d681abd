#!/usr/bin/env bash
# Builds the program (Release, build/), its tools (vitrelle-model, and vitrelle-shot where
# OSMesa is installed) and its data directory build/run (config.ini, bmp/, model/ from
# the asset generator) and starts it there.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVITRELLE_TESTS=OFF >/dev/null
cmake --build build
cd build/run
exec ../vitrelle
