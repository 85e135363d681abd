#!/usr/bin/env bash
# Builds the program (Release, build/), its tools (vitrelle-model, and vitrelle-shot where
# OSMesa is installed) and its data directory build/run (config.ini, bmp/, model/ from
# the asset generator) and starts it there.
#
# ./run.sh web builds the web page instead (build-web/page: the program as WebAssembly
# with its data) and serves it on 127.0.0.1 (port 8080, or VITRELLE_WEB_PORT, or the next
# free one), printing the address to open.
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = web ]; then
  scripts/install-deps.sh web
  # Debian's emcc finds its JavaScript modules there.
  export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
  emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-web
  port=$(python3 - "${VITRELLE_WEB_PORT:-8080}" <<'PY'
import socket, sys
port = int(sys.argv[1])
for p in range(port, port + 50):
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", p))
        except OSError:
            continue
        print(p)
        break
else:
    sys.exit(f"run.sh: no free port from {port} to {port + 49}")
PY
)
  echo "Vitrelle on the web: http://127.0.0.1:$port/ (Ctrl+C stops the server)"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/page
fi
scripts/install-deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVITRELLE_TESTS=OFF >/dev/null
cmake --build build
cd build/run
exec ../vitrelle
