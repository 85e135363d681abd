#!/usr/bin/env bash
# Cross-builds the libraries that vitrelle-model.exe links for its import, as static
# mingw-w64 libraries: Assimp and meshoptimizer, of the versions the Linux build links
# (Debian's libassimp-dev and libmeshoptimizer-dev), from Debian's source packages that
# scripts/install-deps.sh test fetched (the upstream .orig tarballs, without Debian's
# patches). Prints the install prefix (include/, lib/) as the last line on stdout.
#
# The result is kept outside the source tree, in $VITRELLE_DEPS_CACHE (default
# /var/cache/vitrelle)/windows-deps/, under a name made of the versions and a hash of
# everything that shapes it (this script, the toolchain file, the cross compiler and the
# packages that stand in for the parts Debian's tarball leaves out). A second build tree
# or a fresh clone on the same machine finds it there; a change of any input builds anew.
#
# Usage: scripts/build-windows-deps.sh [--jobs N]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
[ "${1:-}" = --jobs ] && jobs=$2

cache=${VITRELLE_DEPS_CACHE:-/var/cache/vitrelle}
sources=$cache/sources
triple=x86_64-w64-mingw32
sysroot=/usr/$triple
toolchain=$here/cmake/mingw-w64.cmake

die() {
  echo "build-windows-deps.sh: $*" >&2
  exit 1
}
log() { echo "build-windows-deps.sh: $*" >&2; }

# The importers of Debian's Linux Assimp (the Linux tool reads what it reads), and no
# others: the same list on both builds. Each name is Assimp's ASSIMP_BUILD_<NAME>_IMPORTER.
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
cxx=$(command -v $triple-g++-posix) || die "no $triple-g++-posix (run scripts/install-deps.sh test)"
cc=$(command -v $triple-gcc-posix) || die "no $triple-gcc-posix (run scripts/install-deps.sh test)"
for f in "$sysroot/lib/libz.a" /usr/include/utf8cpp/utf8.h /usr/include/stb/stb_image.h; do
  [ -f "$f" ] || die "missing $f (run scripts/install-deps.sh test)"
done

key=$({
  sha256sum "$0" "$toolchain" "$assimp_src" "$meshopt_src" "$zlib_src" | cut -d' ' -f1
  "$cxx" --version | head -1
  dpkg-query -W -f='${Package} ${Version}\n' libz-mingw-w64-dev libutfcpp-dev libstb-dev mingw-w64-x86-64-dev
} | sha256sum | cut -c1-12)
name=assimp-${assimp_v}_meshoptimizer-${meshopt_v}_$key
prefix=$cache/windows-deps/$name
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache/windows-deps" || die "cannot create $cache/windows-deps"
# One build at a time; whoever waited finds the other's result.
exec 9>"$cache/windows-deps/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

log "building Assimp $assimp_v and meshoptimizer $meshopt_v for Windows into $prefix (a few minutes, once)"
start=$(date +%s)
# The work directory stays when a step fails, so that a second run goes on where the
# first stopped; it goes once the result is in place.
work=$cache/windows-deps/.build-$name
if [ ! -f "$work/src/.unpacked" ]; then
  rm -rf "$work"
  mkdir -p "$work/src"
  tar -C "$work/src" -xf "$assimp_src"
  tar -C "$work/src" -xf "$meshopt_src"
  tar -C "$work/src" -xf "$zlib_src"
  a=$(echo "$work"/src/assimp-*)
  m=$(echo "$work"/src/meshoptimizer-*)
  z=$(echo "$work"/src/zlib-*)
  [ -d "$a/code" ] && [ -d "$m/src" ] && [ -d "$z/contrib/minizip" ] || die "unexpected layout of the source tarballs"

  # What Debian's tarball leaves out of contrib/, from the packages Debian's own build uses
  # instead (utf8cpp, stb) and from zlib's source (minizip; Assimp's list of its files has
  # a crypt.c of its own, which minizip keeps in crypt.h).
  mkdir -p "$a/contrib/utf8cpp/source" "$a/contrib/stb" "$a/contrib/unzip"
  cp -R /usr/include/utf8cpp/. "$a/contrib/utf8cpp/source/"
  cp /usr/include/stb/stb_image.h "$a/contrib/stb/"
  cp "$z"/contrib/minizip/{ioapi.c,ioapi.h,unzip.c,unzip.h,crypt.h} "$a/contrib/unzip/"
  echo '/* minizip keeps its decryption in crypt.h */' >"$a/contrib/unzip/crypt.c"

  # meshoptimizer's own build makes every warning an error, which a newer compiler than
  # its authors' turns into a failed build; warnings stay warnings here.
  sed -i 's/ -Werror)/)/' "$m/CMakeLists.txt"
  touch "$work/src/.unpacked"
fi
rm -rf "$work/prefix"
a=$(echo "$work"/src/assimp-*)
m=$(echo "$work"/src/meshoptimizer-*)

# Debian builds both at -O2 without NDEBUG; so do we, so that both tools run the same code.
flags="-O2"
common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=None
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_INSTALL_PREFIX="$work/prefix"
  -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF --no-warn-unused-cli)

# meshoptimizer first: a few seconds.
cmake -S "$m" -B "$work/meshoptimizer" "${common[@]}" -DMESHOPT_BUILD_SHARED_LIBS=OFF \
  >"$work/meshoptimizer.log" 2>&1 || { tail -40 "$work/meshoptimizer.log" >&2; die "configuring meshoptimizer failed"; }
cmake --build "$work/meshoptimizer" -j "$jobs" >>"$work/meshoptimizer.log" 2>&1 ||
  { tail -40 "$work/meshoptimizer.log" >&2; die "building meshoptimizer failed"; }
cmake --install "$work/meshoptimizer" >>"$work/meshoptimizer.log" 2>&1 || die "installing meshoptimizer failed"


importer_flags=()
for i in "${importers[@]}"; do importer_flags+=("-DASSIMP_BUILD_${i}_IMPORTER=ON"); done
cmake -S "$a" -B "$work/assimp" "${common[@]}" \
  -DASSIMP_BUILD_ALL_IMPORTERS_BY_DEFAULT=OFF "${importer_flags[@]}" \
  -DASSIMP_NO_EXPORT=ON -DASSIMP_BUILD_ASSIMP_TOOLS=OFF -DASSIMP_BUILD_TESTS=OFF \
  -DASSIMP_BUILD_SAMPLES=OFF -DASSIMP_BUILD_DOCS=OFF -DASSIMP_BUILD_DRACO=OFF \
  -DASSIMP_BUILD_ZLIB=OFF -DZLIB_LIBRARY="$sysroot/lib/libz.a" -DZLIB_INCLUDE_DIR="$sysroot/include" \
  -DASSIMP_BUILD_MINIZIP=ON -DASSIMP_WARNINGS_AS_ERRORS=OFF -DASSIMP_IGNORE_GIT_HASH=ON \
  -DASSIMP_INJECT_DEBUG_POSTFIX=OFF -DASSIMP_INSTALL_PDB=OFF >"$work/assimp.log" 2>&1 ||
  { tail -40 "$work/assimp.log" >&2; die "configuring Assimp failed"; }
enabled=$(sed -n 's/.*Enabled importer formats: *//p' "$work/assimp.log")
[ "$(tr ' ' '\n' <<<"$enabled" | grep -c .)" = ${#importers[@]} ] ||
  die "Assimp enabled other importers than asked: $enabled"
cmake --build "$work/assimp" -j "$jobs" >>"$work/assimp.log" 2>&1 ||
  { tail -40 "$work/assimp.log" >&2; die "building Assimp failed (log: $work/assimp.log)"; }
cmake --install "$work/assimp" >>"$work/assimp.log" 2>&1 || die "installing Assimp failed"

[ -f "$work/prefix/lib/libassimp.a" ] && [ -f "$work/prefix/lib/libmeshoptimizer.a" ] ||
  die "the build left no libassimp.a or libmeshoptimizer.a"
{
  echo "assimp $assimp_v (importers: ${importers[*]}; no exporters, no Draco)"
  echo "meshoptimizer $meshopt_v"
  echo "minizip from zlib $zlib_v; zlib $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev) (libz-mingw-w64-dev)"
  echo "compiler: $("$cxx" --version | head -1)"
} >"$work/prefix/versions.txt"
touch "$work/prefix/.complete"
# Older builds (other versions or inputs) go; this one takes their place.
find "$cache/windows-deps" -mindepth 1 -maxdepth 1 -type d \( -name 'assimp-*' -o -name '.build-*' \) \
  ! -name "$name" ! -name ".build-$name" -exec rm -rf {} +
mv "$work/prefix" "$prefix"
rm -rf "$work"
log "done in $(($(date +%s) - start)) s"
echo "$prefix"
