#!/usr/bin/env bash
# Installs the system packages the project needs, skipping what is already there.
# Usage: scripts/install-deps.sh [run|web|test]   (web adds the web build's compiler, test
# adds what the test suites need: ffmpeg there only reads the clips back, nothing links it)
set -euo pipefail
mode=${1:-run}

packages=(build-essential cmake ninja-build pkg-config
  libsdl2-dev libfreetype-dev libfontconfig-dev fonts-liberation2 xfonts-base
  libgl-dev libglu1-mesa-dev libstb-dev libosmesa6-dev libassimp-dev libmeshoptimizer-dev
  libopenh264-dev)
if [ "$mode" = web ]; then
  # Emscripten and its optimizer; the web build also builds host tools with the run set,
  # packs the pictures as lossless WebP (cwebp), deflates the page's packages (zopfli),
  # writes the start view's picture as a JPEG (cjpeg) and minifies its scripts (terser).
  packages+=(emscripten binaryen python3 webp zopfli libjpeg-turbo-progs node-terser node-clean-css)
  command -v node >/dev/null || packages+=(nodejs)
fi
if [ "$mode" = test ]; then
  packages+=(googletest libgtest-dev libbenchmark-dev clang libclang-rt-14-dev x11-xkb-utils
    xvfb xdotool x11-utils imagemagick python3 desktop-file-utils libglib2.0-bin
    x11-xserver-utils xserver-xorg-core xserver-xorg-video-dummy openbox
    sway grim xwayland libwayland-dev libxkbcommon-dev librust-wayland-protocols-dev
    g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix wine64 wine
    libutfcpp-dev libz-mingw-w64-dev xz-utils python3-gi gir1.2-gtk-3.0
    emscripten binaryen webp zopfli libjpeg-turbo-progs node-terser node-clean-css chromium
    ffmpeg)
  # The page's tests drive Chromium from Node.js; a machine whose Node.js came without
  # npm takes Debian's.
  command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  case "$status" in
    *"install ok installed"*) ;;
    *) missing+=("$p") ;;
  esac
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

[ "$mode" = test ] || exit 0

# The sources of the libraries that the Windows exes link statically, of the versions the
# Linux build links (scripts/build-windows-deps.sh builds them): Assimp, meshoptimizer,
# and zlib for its minizip (vitrelle-model.exe), openh264 (the clips' encoder in
# vitrelle.exe). They come from Debian's source packages, which needs a deb-src entry
# beside the deb one of the release.
sources_dir=${VITRELLE_DEPS_CACHE:-/var/cache/vitrelle}/sources
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }
wanted=("assimp=$(source_version libassimp-dev)" "meshoptimizer=$(source_version libmeshoptimizer-dev)"
  "zlib=$(source_version zlib1g)" "openh264=$(source_version libopenh264-dev)")
fetch=()
for w in "${wanted[@]}"; do
  name=${w%%=*} version=${w#*=}
  version=${version#*:}   # the file names carry no epoch
  [ -f "$sources_dir/${name}_${version}.dsc" ] || fetch+=("$w")
done
[ ${#fetch[@]} -gt 0 ] || exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
if ! grep -qsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
  /etc/apt/sources.list.d/*.sources; then
  # Every deb entry of the release itself (not -updates, -security or other archives)
  # again as deb-src, in files of our own, in the format of the file it came from.
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  deb822=$(for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v rel="$codename" '
      function flush() {
        if (deb && suite) printf "%s\n", stanza
        stanza = ""; deb = 0; suite = 0
      }
      /^[[:space:]]*$/ { flush(); next }
      /^Types:/ { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1; $0 = "Types: deb-src" }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == rel) suite = 1; $0 = "Suites: " rel }
      { stanza = stanza $0 "\n" }
      END { flush() }' "$f"
  done)
  oneline=$(for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v rel="$codename" '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i == rel) { $1 = "deb-src"; print; next } }' "$f"
  done)
  [ -n "$deb822$oneline" ] || { echo "install-deps.sh: no deb entry for $codename to mirror as deb-src" >&2; exit 1; }
  [ -z "$deb822" ] || printf '%s\n' "$deb822" | $sudo tee /etc/apt/sources.list.d/vitrelle-deb-src.sources >/dev/null
  [ -z "$oneline" ] || printf '%s\n' "$oneline" | $sudo tee /etc/apt/sources.list.d/vitrelle-deb-src.list >/dev/null
  $sudo apt-get update -qq
fi
echo "Fetching sources: ${fetch[*]}"
$sudo mkdir -p "$sources_dir"
get_sources() { (cd "$sources_dir" && $sudo apt-get source -qq --download-only "${fetch[@]}" >/dev/null); }
# Package lists older than the deb-src entry know no sources yet.
get_sources 2>/dev/null || { $sudo apt-get update -qq && get_sources; }
