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
# everything that shapes it (the recipe below, the compiler, the sources and the packages
# that stand in for the parts Debian's tarball leaves out). A second build tree or a fresh
# clone on the same machine finds it there; a change of any input builds anew. What this
# build shares with the Windows one is in scripts/deps-lib.sh.
#
# It is a heavy build: it runs at the lowest priority, and starts no new compile while the
# load average is at the number of cores or more, so that it shares the machine.
#
# Usage: scripts/build-web-deps.sh [--jobs N] [--max-load L]
#   --jobs N      compiles at once (default: the number of cores)
#   --max-load L  start no new compile while the load average is L or more (ninja -l;
#                 default: the number of cores)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
kind=web-deps
usage="usage: scripts/build-web-deps.sh [--jobs N] [--max-load L]"
max_load=$(nproc)
# shellcheck source=scripts/deps-lib.sh
. "$here/scripts/deps-lib.sh"
deps_options "$@"

# The recipe, named in the cache key: the steps below and in deps-lib.sh. Its value is the
# sha256 of this script as it stood when the steps last changed (the key once hashed the
# script itself, so the builds already in the cache are still found). Give it a new value
# whenever a step or a flag that shapes the libraries changes, or the cache keeps serving
# the old build.
recipe=ad1bf0ef5292d0d0bc9c3a48e25ecd882111f870fc1b1b5787d15ed7ffff2a67
# Debian's emcc finds its JavaScript modules only through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

deps_sources
emcc=$(command -v emcc) || die "no emcc (run scripts/install-deps.sh test)"
{ command -v emcmake && command -v emar; } >/dev/null || die "no emcmake or emar (run scripts/install-deps.sh test)"
deps_need_files /usr/include/utf8cpp/utf8.h /usr/include/stb/stb_image.h

key_files=()
compiler=("$emcc")
key_packages=(emscripten libutfcpp-dev libstb-dev)
deps_cached_or_lock
log "building Assimp $assimp_v and meshoptimizer $meshopt_v for the web into $prefix (several minutes, once)"
renice -n 19 -p $$ >/dev/null 2>&1 || true
deps_unpack

# Assimp reports a bad file by throwing: exceptions are caught (-fexceptions).
flags="-O2 -fexceptions"

# zlib: its sources compiled straight into libz.a (its own CMake build adds a shared
# library that means nothing here).
mkdir -p "$work/zlib"
rm -f "$work/zlib.log"
zfiles=(adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil)
for f in "${zfiles[@]}"; do
  deps_step zlib "building zlib" "$emcc" -O2 -DZ_HAVE_UNISTD_H -c "$z/$f.c" -o "$work/zlib/$f.o" -I"$z"
done
(cd "$work/zlib" && emar rcs "$work/prefix/lib/libz.a" "${zfiles[@]/%/.o}") || die "archiving zlib failed"
cp "$z/zlib.h" "$z/zconf.h" "$work/prefix/include/"

configure=(emcmake cmake)
cmake_extra=()
deps_build_meshoptimizer
deps_build_assimp "$work/prefix/lib/libz.a" "$work/prefix/include"
deps_finish "zlib and minizip from zlib $zlib_v"
