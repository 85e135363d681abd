#!/usr/bin/env bash
# Cross-builds the libraries that vitrelle-model.exe links for its import, as static
# mingw-w64 libraries: Assimp and meshoptimizer, of the versions the Linux build links
# (Debian's libassimp-dev and libmeshoptimizer-dev), from Debian's source packages that
# scripts/install-deps.sh test fetched (the upstream .orig tarballs, without Debian's
# patches). Prints the install prefix (include/, lib/) as the last line on stdout.
#
# The result is kept outside the source tree, in $VITRELLE_DEPS_CACHE (default
# /var/cache/vitrelle)/windows-deps/, under a name made of the versions and a hash of
# everything that shapes it (the recipe below, the toolchain file, the cross compiler and
# the packages that stand in for the parts Debian's tarball leaves out). A second build
# tree or a fresh clone on the same machine finds it there; a change of any input builds
# anew. What this build shares with the web one is in scripts/deps-lib.sh.
#
# Usage: scripts/build-windows-deps.sh [--jobs N] [--max-load L]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
kind=windows-deps
usage="usage: scripts/build-windows-deps.sh [--jobs N] [--max-load L]"
# shellcheck source=scripts/deps-lib.sh
. "$here/scripts/deps-lib.sh"
deps_options "$@"

# The recipe, named in the cache key: the steps below and in deps-lib.sh. Its value is the
# sha256 of this script as it stood when the steps last changed (the key once hashed the
# script itself, so the builds already in the cache are still found). Give it a new value
# whenever a step or a flag that shapes the libraries changes, or the cache keeps serving
# the old build.
recipe=48a9fc97eeed2e6c8986f3e161c108c6cd68d1c6c19968d7f14a1fdd3dbb1ec0
triple=x86_64-w64-mingw32
sysroot=/usr/$triple
toolchain=$here/cmake/mingw-w64.cmake

deps_sources
cxx=$(command -v $triple-g++-posix) || die "no $triple-g++-posix (run scripts/install-deps.sh test)"
command -v $triple-gcc-posix >/dev/null || die "no $triple-gcc-posix (run scripts/install-deps.sh test)"
deps_need_files "$sysroot/lib/libz.a" /usr/include/utf8cpp/utf8.h /usr/include/stb/stb_image.h

key_files=("$toolchain")
compiler=("$cxx")
key_packages=(libz-mingw-w64-dev libutfcpp-dev libstb-dev mingw-w64-x86-64-dev)
deps_cached_or_lock
log "building Assimp $assimp_v and meshoptimizer $meshopt_v for Windows into $prefix (a few minutes, once)"
deps_unpack

flags="-O2"
configure=(cmake)
cmake_extra=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
deps_build_meshoptimizer
deps_build_assimp "$sysroot/lib/libz.a" "$sysroot/include"
deps_finish "minizip from zlib $zlib_v; zlib $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev) (libz-mingw-w64-dev)"
