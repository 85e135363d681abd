#!/usr/bin/env bash
# Cross-builds the libraries that the Windows exes link, as static mingw-w64 libraries:
# Assimp and meshoptimizer for vitrelle-model.exe's import, openh264 for vitrelle.exe's
# clips, of the versions the Linux build links (Debian's libassimp-dev,
# libmeshoptimizer-dev and libopenh264-dev), from Debian's source packages that
# scripts/install-deps.sh test fetched (the upstream .orig tarballs; Debian's patches only
# for openh264, whose package carries a security fix). Prints the install prefix
# (include/, lib/, licenses/) as the last line on stdout.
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
recipe=6f1d0c2a9b3e4d5f8a7c6b5e4d3c2b1a0f9e8d7c6b5a4f3e2d1c0b9a8f7e6d5c
triple=x86_64-w64-mingw32
sysroot=/usr/$triple
toolchain=$here/cmake/mingw-w64.cmake

deps_sources
# openh264: the upstream tarball and Debian's patches of the installed package's source.
openh264_full=$(dpkg-query -W -f='${source:Version}' libopenh264-dev 2>/dev/null) ||
  die "libopenh264-dev is not installed (run scripts/install-deps.sh test)"
openh264_full=${openh264_full#*:}
openh264_v=$(upstream libopenh264-dev)
openh264_src=$(orig openh264 "$openh264_v")
openh264_debian=$sources/openh264_$openh264_full.debian.tar.xz
cxx=$(command -v $triple-g++-posix) || die "no $triple-g++-posix (run scripts/install-deps.sh test)"
command -v $triple-gcc-posix >/dev/null || die "no $triple-gcc-posix (run scripts/install-deps.sh test)"
deps_need_files "$sysroot/lib/libz.a" /usr/include/utf8cpp/utf8.h /usr/include/stb/stb_image.h "$openh264_debian"
command -v patch >/dev/null || die "no patch (run scripts/install-deps.sh test)"

key_files=("$toolchain" "$openh264_src" "$openh264_debian")
name_extra=_openh264-$openh264_v
compiler=("$cxx")
key_packages=(libz-mingw-w64-dev libutfcpp-dev libstb-dev mingw-w64-x86-64-dev)
deps_cached_or_lock
log "building Assimp $assimp_v, meshoptimizer $meshopt_v and openh264 $openh264_v for Windows into $prefix (a few minutes, once)"
deps_unpack
if [ ! -f "$work/src/.openh264-unpacked" ]; then
  rm -rf "$work"/src/openh264-* "$work/src/debian"
  tar -C "$work/src" -xf "$openh264_src"
  tar -C "$work/src" -xf "$openh264_debian"
  o=$(echo "$work"/src/openh264-*)
  [ -f "$o/Makefile" ] && [ -f "$work/src/debian/patches/series" ] || die "unexpected layout of the openh264 tarballs"
  while read -r p; do
    case $p in '' | '#'*) continue ;; esac
    patch -d "$o" -p1 -s <"$work/src/debian/patches/$p" || die "Debian's openh264 patch $p does not apply"
  done <"$work/src/debian/patches/series"
  touch "$work/src/.openh264-unpacked"
fi
o=$(echo "$work"/src/openh264-*)

flags="-O2"
configure=(cmake)
cmake_extra=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
deps_build_meshoptimizer
deps_build_assimp "$sysroot/lib/libz.a" "$sysroot/include"

# openh264 with its own Makefile, the C code alone: its assembly needs nasm, which the
# Windows build does without. Only the static library is made (no DLL, no tools).
rm -f "$work/openh264.log"
make_load=()
[ ${#load[@]} -eq 3 ] && make_load=(-l "${load[2]}")
deps_step openh264 "building openh264" make -C "$o" -j "$jobs" "${make_load[@]}" OS=mingw_nt ARCH=x86_64 \
  USE_ASM=No CC="$triple-gcc-posix" CXX="$cxx" AR="$triple-ar" CFLAGS_OPT="$flags" libopenh264.a
mkdir -p "$work/prefix/include/wels" "$work/prefix/licenses"
cp "$o/libopenh264.a" "$work/prefix/lib/"
cp "$o"/codec/api/wels/*.h "$work/prefix/include/wels/"
cp "$o/LICENSE" "$work/prefix/licenses/openh264.txt"

deps_finish "openh264 $openh264_full (Debian's patches; C code, no assembly)" \
  "minizip from zlib $zlib_v; zlib $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev) (libz-mingw-w64-dev)"
