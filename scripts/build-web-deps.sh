#!/usr/bin/env bash
# Builds the libraries that the web vitrelle-model links for its import, as static
# WebAssembly libraries with emscripten: Assimp and meshoptimizer, of the versions the
# Linux build links (Debian's libassimp-dev and libmeshoptimizer-dev), from Debian's
# source packages that scripts/install-deps.sh test fetched (the upstream .orig tarballs,
# without Debian's patches), and zlib from Debian's zlib source (emscripten's own zlib is a
# download). Prints the install prefix (include/, lib/) as the last line on stdout.
#
# The result is kept outside the source tree, in $VITRELLE_DEPS_CACHE (default
# /var/cache/vitrelle)/web-deps/, under a name made of the versions and a hash of
# everything that shapes it (this script, the compiler, the sources and the packages that
# stand in for the parts Debian's tarball leaves out). A second build tree or a fresh
# clone on the same machine finds it there; a change of any input builds anew.
#
# It is a heavy build: it runs at the lowest priority, and starts no new compile while the
# load average is at the number of cores or more, so that it shares the machine.
#
# Usage: scripts/build-web-deps.sh [--jobs N] [--max-load L]
#   --jobs N      compiles at once (default: the number of cores)
#   --max-load L  start no new compile while the load average is L or more (ninja -l;
#                 default: the number of cores)
set -euo pipefail
jobs=$(nproc)
load=(-- -l "$(nproc)")
while [ $# -gt 0 ]; do
  case $1 in
    --jobs) jobs=$2; shift 2 ;;
    --max-load) load=(-- -l "$2"); shift 2 ;;
    *) echo "usage: scripts/build-web-deps.sh [--jobs N] [--max-load L]" >&2; exit 2 ;;
  esac
done

cache=${VITRELLE_DEPS_CACHE:-/var/cache/vitrelle}
sources=$cache/sources
# Debian's emcc finds its JavaScript modules only through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

die() {
  echo "build-web-deps.sh: $*" >&2
  exit 1
}
log() { echo "build-web-deps.sh: $*" >&2; }

# The importers of Debian's Linux Assimp (the Linux tool reads what it reads), and no
# others: the same list as scripts/build-windows-deps.sh.
importers=(3D 3DS 3MF AC AMF ASE ASSBIN B3D BLEND BVH COB COLLADA CSM DXF FBX GLTF HMP IFC
  IQM IRR IRRMESH LWO LWS MD2 MD3 MD5 MDC MDL MMD MS3D NDO NFF OBJ OFF OGRE OPENGEX PLY
  Q3BSP Q3D RAW SIB SMD STL TERRAGEN X X3D XGL)

upstream() {  # the upstream version of the installed package's source: no epoch, no revision
  local v
  v=$(dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null) || die "$1 is not installed (run scripts/install-deps.sh test)"
  v=${v#*:}
  echo "${v%-*}"
}
orig() {  # the .orig tarball of source package $1 at upstream version $2
  local f
  for f in "$sources/$1_$2.orig.tar."*; do
    [ -f "$f" ] && { echo "$f"; return; }
  done
  die "no $1 $2 source in $sources (run scripts/install-deps.sh test)"
}

assimp_v=$(upstream libassimp-dev)
meshopt_v=$(upstream libmeshoptimizer-dev)
zlib_v=$(upstream zlib1g)
assimp_src=$(orig assimp "$assimp_v")
meshopt_src=$(orig meshoptimizer "$meshopt_v")
zlib_src=$(orig zlib "$zlib_v")
emcc=$(command -v emcc) || die "no emcc (run scripts/install-deps.sh test)"
command -v emcmake >/dev/null && command -v emar >/dev/null || die "no emcmake or emar (run scripts/install-deps.sh test)"
for f in /usr/include/utf8cpp/utf8.h /usr/include/stb/stb_image.h; do
  [ -f "$f" ] || die "missing $f (run scripts/install-deps.sh test)"
done

key=$({
  sha256sum "$0" "$assimp_src" "$meshopt_src" "$zlib_src" | cut -d' ' -f1
  "$emcc" --version 2>/dev/null | head -1
  dpkg-query -W -f='${Package} ${Version}\n' emscripten libutfcpp-dev libstb-dev
} | sha256sum | cut -c1-12)
name=assimp-${assimp_v}_meshoptimizer-${meshopt_v}_$key
prefix=$cache/web-deps/$name
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache/web-deps" || die "cannot create $cache/web-deps"
# One build at a time; whoever waited finds the other's result.
exec 9>"$cache/web-deps/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

log "building Assimp $assimp_v and meshoptimizer $meshopt_v for the web into $prefix (several minutes, once)"
renice -n 19 -p $$ >/dev/null 2>&1 || true
start=$(date +%s)
# The work directory stays when a step fails, so that a second run goes on where the
# first stopped; it goes once the result is in place.
work=$cache/web-deps/.build-$name
if [ ! -f "$work/src/.unpacked" ]; then
  rm -rf "$work"
  mkdir -p "$work/src"
  tar -C "$work/src" -xf "$assimp_src"
  tar -C "$work/src" -xf "$meshopt_src"
  tar -C "$work/src" -xf "$zlib_src"
  a=$(echo "$work"/src/assimp-*)
  m=$(echo "$work"/src/meshoptimizer-*)
  z=$(echo "$work"/src/zlib-*)
  [ -d "$a/code" ] && [ -d "$m/src" ] && [ -f "$z/zlib.h" ] && [ -d "$z/contrib/minizip" ] ||
    die "unexpected layout of the source tarballs"

  # What Debian's tarball leaves out of contrib/, as for the Windows build: utf8cpp and
  # stb from Debian's packages, minizip from zlib's source.
  mkdir -p "$a/contrib/utf8cpp/source" "$a/contrib/stb" "$a/contrib/unzip"
  cp -R /usr/include/utf8cpp/. "$a/contrib/utf8cpp/source/"
  cp /usr/include/stb/stb_image.h "$a/contrib/stb/"
  cp "$z"/contrib/minizip/{ioapi.c,ioapi.h,unzip.c,unzip.h,crypt.h} "$a/contrib/unzip/"
  echo '/* minizip keeps its decryption in crypt.h */' >"$a/contrib/unzip/crypt.c"

  # meshoptimizer's own build makes every warning an error; warnings stay warnings here.
  sed -i 's/ -Werror)/)/' "$m/CMakeLists.txt"
  touch "$work/src/.unpacked"
fi
rm -rf "$work/prefix"
mkdir -p "$work/prefix/lib" "$work/prefix/include"
a=$(echo "$work"/src/assimp-*)
m=$(echo "$work"/src/meshoptimizer-*)
z=$(echo "$work"/src/zlib-*)

# Debian builds both at -O2 without NDEBUG; so do we, so that both tools run the same
# code. Assimp reports a bad file by throwing: exceptions are caught (-fexceptions).
flags="-O2 -fexceptions"

# zlib: its sources compiled straight into libz.a (its own CMake build adds a shared
# library that means nothing here).
mkdir -p "$work/zlib"
zfiles=(adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil)
for f in "${zfiles[@]}"; do
  "$emcc" -O2 -DZ_HAVE_UNISTD_H -c "$z/$f.c" -o "$work/zlib/$f.o" -I"$z" >>"$work/zlib.log" 2>&1 ||
    { tail -40 "$work/zlib.log" >&2; die "building zlib failed"; }
done
(cd "$work/zlib" && emar rcs "$work/prefix/lib/libz.a" "${zfiles[@]/%/.o}") || die "archiving zlib failed"
cp "$z/zlib.h" "$z/zconf.h" "$work/prefix/include/"

common=(-G Ninja -DCMAKE_BUILD_TYPE=None
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_INSTALL_PREFIX="$work/prefix"
  -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF --no-warn-unused-cli)

# meshoptimizer first: a few seconds.
emcmake cmake -S "$m" -B "$work/meshoptimizer" "${common[@]}" -DMESHOPT_BUILD_SHARED_LIBS=OFF \
  >"$work/meshoptimizer.log" 2>&1 || { tail -40 "$work/meshoptimizer.log" >&2; die "configuring meshoptimizer failed"; }
cmake --build "$work/meshoptimizer" -j "$jobs" "${load[@]}" >>"$work/meshoptimizer.log" 2>&1 ||
  { tail -40 "$work/meshoptimizer.log" >&2; die "building meshoptimizer failed"; }
cmake --install "$work/meshoptimizer" >>"$work/meshoptimizer.log" 2>&1 || die "installing meshoptimizer failed"

importer_flags=()
for i in "${importers[@]}"; do importer_flags+=("-DASSIMP_BUILD_${i}_IMPORTER=ON"); done
emcmake cmake -S "$a" -B "$work/assimp" "${common[@]}" \
  -DASSIMP_BUILD_ALL_IMPORTERS_BY_DEFAULT=OFF "${importer_flags[@]}" \
  -DASSIMP_NO_EXPORT=ON -DASSIMP_BUILD_ASSIMP_TOOLS=OFF -DASSIMP_BUILD_TESTS=OFF \
  -DASSIMP_BUILD_SAMPLES=OFF -DASSIMP_BUILD_DOCS=OFF -DASSIMP_BUILD_DRACO=OFF \
  -DASSIMP_BUILD_ZLIB=OFF -DZLIB_LIBRARY="$work/prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$work/prefix/include" \
  -DASSIMP_BUILD_MINIZIP=ON -DASSIMP_WARNINGS_AS_ERRORS=OFF -DASSIMP_IGNORE_GIT_HASH=ON \
  -DASSIMP_INJECT_DEBUG_POSTFIX=OFF -DASSIMP_INSTALL_PDB=OFF >"$work/assimp.log" 2>&1 ||
  { tail -40 "$work/assimp.log" >&2; die "configuring Assimp failed"; }
enabled=$(sed -n 's/.*Enabled importer formats: *//p' "$work/assimp.log")
[ "$(tr ' ' '\n' <<<"$enabled" | grep -c .)" = ${#importers[@]} ] ||
  die "Assimp enabled other importers than asked: $enabled"
cmake --build "$work/assimp" -j "$jobs" "${load[@]}" >>"$work/assimp.log" 2>&1 ||
  { tail -40 "$work/assimp.log" >&2; die "building Assimp failed (log: $work/assimp.log)"; }
cmake --install "$work/assimp" >>"$work/assimp.log" 2>&1 || die "installing Assimp failed"

[ -f "$work/prefix/lib/libassimp.a" ] && [ -f "$work/prefix/lib/libmeshoptimizer.a" ] ||
  die "the build left no libassimp.a or libmeshoptimizer.a"
{
  echo "assimp $assimp_v (importers: ${importers[*]}; no exporters, no Draco)"
  echo "meshoptimizer $meshopt_v"
  echo "zlib and minizip from zlib $zlib_v"
  echo "compiler: $("$emcc" --version 2>/dev/null | head -1)"
} >"$work/prefix/versions.txt"
touch "$work/prefix/.complete"
# Older builds (other versions or inputs) go; this one takes their place.
find "$cache/web-deps" -mindepth 1 -maxdepth 1 -type d \( -name 'assimp-*' -o -name '.build-*' \) \
  ! -name "$name" ! -name ".build-$name" -exec rm -rf {} +
mv "$work/prefix" "$prefix"
rm -rf "$work"
log "done in $(($(date +%s) - start)) s"
echo "$prefix"
