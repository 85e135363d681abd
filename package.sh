#!/usr/bin/env bash
# Makes the release archives in dist/: `./package.sh windows` gives vitrelle-windows.zip
# (the static exe), `./package.sh linux` gives vitrelle-linux.tar.gz; no argument makes both.
# `./package.sh web` gives the folder dist/vitrelle-web/ (the page, the program as
# WebAssembly, its two data packages, the model tool's worker when built, the build's list
# of files, the service worker, manifest and icons that keep and install it), which any static web server can
# serve as it is, and the same as dist/vitrelle-web.zip.
# Each holds the program, its data directory (config.ini, bmp/, model/) and the user's
# README.md (packaging/README.md); the Linux one also its menu entry and icon.
set -euo pipefail
cd "$(dirname "$0")"

# Build trees: the same ones test.sh uses, unless told otherwise (a helper's own tree).
build=${VITRELLE_BUILD_DIR:-build}
build_windows=${VITRELLE_WINDOWS_BUILD_DIR:-build-windows}
build_web=${VITRELLE_WEB_BUILD_DIR:-build-web}
jobs=${VITRELLE_JOBS:-$(nproc)}
mingw_objdump=x86_64-w64-mingw32-objdump
mingw_strip=x86_64-w64-mingw32-strip

# Every file gets the time of the last commit (or a fixed one outside git), and the
# archives list their members by name, so the same inputs give the same archive bytes.
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 1700000000)}

# DLLs the Windows exe may import: the system's own. Anything else (libstdc++-6.dll,
# libgcc_s_seh-1.dll, libwinpthread-1.dll) would have to ship beside it, and must not.
system_dlls='^(kernel32|user32|gdi32|opengl32|glu32|msvcrt|advapi32|shell32|ole32|winmm|ntdll|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'

stages=()
cleanup() {
  local d
  for d in "${stages[@]+"${stages[@]}"}"; do rm -rf "$d"; done
}
trap cleanup EXIT

# A fresh staging directory in $stage, removed when the script ends.
new_stage() {
  stage=$(mktemp -d /tmp/vitrelle-package.XXXXXX)
  stages+=("$stage")
}

die() {
  echo "package.sh: $*" >&2
  exit 1
}

need() {
  for c in "$@"; do
    command -v "$c" >/dev/null 2>&1 || die "missing command '$c' (run scripts/install-deps.sh test)"
  done
}

linux_tree() {
  need cmake ninja
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "$jobs" --target "$@"
}

windows_tree() {
  need cmake ninja x86_64-w64-mingw32-g++ "$mingw_objdump" "$mingw_strip"
  cmake -S . -B "$build_windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake --no-warn-unused-cli >/dev/null
  cmake --build "$build_windows" -j "$jobs" --target vitrelle vitrelle-model
}

# Data directory and the user's README into $1 (a fresh directory). The README in the
# source root is the developers' one; it points at build trees and pictures not packed.
stage_common() {
  local dir=$1
  "$build/tools/make-assets/make-assets" "$dir" >/dev/null || die "make-assets failed"
  [ -d "$dir/model" ] && [ -d "$dir/bmp" ] && [ -f "$dir/config.ini" ] || die "make-assets wrote no data"
  cp packaging/README.md "$dir/README.md"
}

# Same modes and times on every file, whatever the umask and the clock said.
normalise() {
  local dir=$1
  find "$dir" -type d -exec chmod 755 {} +
  find "$dir" -type f -exec chmod 644 {} +
  find "$dir" -type f \( -name vitrelle -o -name vitrelle-model -o -name '*.exe' -o -name '*.sh' \) -exec chmod 755 {} +
  find "$dir" -exec touch -h -d "@$epoch" {} +
}

check_static_exe() {
  local exe=$1 dll bad=0
  while read -r dll; do
    if ! [[ ${dll,,} =~ $system_dlls ]]; then
      echo "package.sh: $exe imports $dll, which is not a system DLL" >&2
      bad=1
    fi
  done < <("$mingw_objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  [ "$bad" = 0 ] || die "the exe is not static; fix its link options"
}

package_windows() {
  linux_tree make-assets
  windows_tree
  local exe=$build_windows/vitrelle.exe tool=$build_windows/tools/vitrelle-model/vitrelle-model.exe
  [ -f "$exe" ] || die "$exe was not built"
  [ -f "$tool" ] || die "$tool was not built"
  check_static_exe "$exe"
  check_static_exe "$tool"

  local stage
  new_stage
  local dir=$stage/vitrelle-windows
  mkdir "$dir"
  cp "$exe" "$dir/vitrelle.exe"
  cp "$tool" "$dir/vitrelle-model.exe"
  # The tool carries Assimp: without its symbols it is half the size (about 8 MB).
  "$mingw_strip" --strip-unneeded "$dir/vitrelle-model.exe" || die "cannot strip vitrelle-model.exe"
  stage_common "$dir"
  # The licence of the clips' encoder linked into the exe (openh264, BSD: its notice goes
  # with the binary), as the Windows build found it.
  local licence=$build_windows/licenses/openh264.txt
  [ -f "$licence" ] || die "$licence was not written (configure $build_windows again)"
  cp "$licence" "$dir/LICENSE-openh264.txt"
  # Windows users open the settings, the README and the licence in Notepad: CRLF line ends there.
  sed -i 's/\r\?$/\r/' "$dir/config.ini" "$dir/README.md" "$dir/LICENSE-openh264.txt"
  normalise "$dir"

  mkdir -p dist
  rm -f dist/vitrelle-windows.zip
  # zipfile stamps each member with the file's (normalised) time and walks directories in
  # sorted order.
  (cd "$stage" && python3 -m zipfile -c "$OLDPWD/dist/vitrelle-windows.zip" vitrelle-windows)
  echo "dist/vitrelle-windows.zip: $(stat -c %s dist/vitrelle-windows.zip) bytes"
}

package_linux() {
  linux_tree vitrelle make-assets vitrelle-model
  local bin=$build/vitrelle tool=$build/tools/vitrelle-model/vitrelle-model
  [ -x "$bin" ] || die "$bin was not built"
  [ -x "$tool" ] || die "$tool was not built"

  local stage
  new_stage
  local dir=$stage/vitrelle-linux
  mkdir "$dir"
  cp "$bin" "$dir/vitrelle"
  cp "$tool" "$dir/vitrelle-model"
  strip --strip-unneeded "$dir/vitrelle" "$dir/vitrelle-model" 2>/dev/null || true
  stage_common "$dir"
  cp packaging/linux/vitrelle.desktop packaging/linux/add-to-menu.sh "$dir/"
  # The clips' H.264 encoder is openh264 (BSD), linked into the program: its licence goes
  # with it, as Debian's package gives it.
  local openh264_licence=/usr/share/doc/libopenh264-dev/copyright
  [ -f "$openh264_licence" ] || die "$openh264_licence is missing (libopenh264-dev)"
  cp "$openh264_licence" "$dir/LICENSE-openh264.txt"
  python3 packaging/make-icon.py --png "$dir/vitrelle.png" || die "cannot draw the icon"
  normalise "$dir"

  mkdir -p dist
  rm -f dist/vitrelle-linux.tar.gz
  tar -C "$stage" --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
    --format=gnu -cf - vitrelle-linux | gzip -n -9 >dist/vitrelle-linux.tar.gz
  echo "dist/vitrelle-linux.tar.gz: $(stat -c %s dist/vitrelle-linux.tar.gz) bytes"
}

package_web() {
  need cmake ninja emcmake
  export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
  emcmake cmake -S . -B "$build_web" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build_web" -j "$jobs"
  local page=$build_web/page f
  for f in index.html vitrelle-page.js vitrelle-touch.js vitrelle-page.css vitrelle-offline.js vitrelle-link.js vitrelle-program.data \
    vitrelle-load.js vitrelle-files.js vitrelle.data vitrelle-sw.js vitrelle.webmanifest vitrelle-icon-192.png vitrelle-icon-512.png; do
    [ -f "$page/$f" ] || die "$page/$f was not built"
  done
  compgen -G "$page/vitrelle-more.*.data" >/dev/null || die "$page/vitrelle-more.*.data was not built"

  local stage
  new_stage
  local dir=$stage/vitrelle-web
  mkdir "$dir"
  # Everything the page folder holds: the service worker lists the same files (and the
  # model tool's, for models dropped onto the page, where its build has put them).
  cp "$page"/* "$dir/"
  [ -f "$dir/vitrelle-model-worker.js" ] || echo "package.sh: no model tool in $page: a dropped model other than a model text will not show" >&2
  normalise "$dir"

  mkdir -p dist
  rm -rf dist/vitrelle-web dist/vitrelle-web.zip
  cp -a "$dir" dist/vitrelle-web
  (cd "$stage" && python3 -m zipfile -c "$OLDPWD/dist/vitrelle-web.zip" vitrelle-web)
  echo "dist/vitrelle-web/: $(du -sb dist/vitrelle-web | cut -f1) bytes; dist/vitrelle-web.zip: $(stat -c %s dist/vitrelle-web.zip) bytes"
}

need python3 git tar gzip
case "${1:-all}" in
  windows) package_windows ;;
  linux) package_linux ;;
  web) package_web ;;
  all) package_linux && package_windows ;;
  *) die "usage: ./package.sh [windows|linux|web]" ;;
esac
