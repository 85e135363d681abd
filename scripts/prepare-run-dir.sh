#!/usr/bin/env bash
# Fills <build>/run with config.ini, bmp/ and model/ made by the asset generator.
set -euo pipefail
build=${1:-build}
if [ -x "$build/tools/make-assets/make-assets" ]; then
  "$build/tools/make-assets/make-assets" "$build/run"
else
  cmake --build "$build" --target make-assets >/dev/null 2>&1 && "$build/tools/make-assets/make-assets" "$build/run" \
    || { echo "make-assets is not available; build/run left as it is" >&2; mkdir -p "$build/run"; }
fi
