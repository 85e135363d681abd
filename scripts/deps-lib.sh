# What scripts/build-windows-deps.sh and scripts/build-web-deps.sh share: their options,
# Debian's source tarballs of Assimp, meshoptimizer and zlib, the cache (a name made of the
# versions and a hash of the inputs, a lock, a work directory that survives a failed
# step), the unpacking with the parts Debian's tarball leaves out, and the meshoptimizer
# and Assimp builds themselves. Sourced by those scripts, never run; bash only.
#
# The caller sets, before it sources this file:
#   kind   the cache folder of its build (windows-deps, web-deps)
#   usage  its usage line
# and may set name_extra: more of the build's name after the two versions (the Windows
# build's openh264 version).
# and then calls, in this order: deps_options "$@", deps_sources, deps_cached_or_lock,
# deps_unpack, its own steps (deps_build_meshoptimizer, deps_build_assimp among them),
# deps_finish.
# shellcheck shell=bash disable=SC2154  # (the variables above come from the caller)

self=$(basename "$0")
die() {
  echo "$self: $*" >&2
  exit 1
}
log() { echo "$self: $*" >&2; }

cache=${VITRELLE_DEPS_CACHE:-/var/cache/vitrelle}
sources=$cache/sources

# The importers of Debian's Linux Assimp (the Linux tool reads what it reads), and no
# others: the same list on both builds. Each name is Assimp's ASSIMP_BUILD_<NAME>_IMPORTER.
importers=(3D 3DS 3MF AC AMF ASE ASSBIN B3D BLEND BVH COB COLLADA CSM DXF FBX GLTF HMP IFC
  IQM IRR IRRMESH LWO LWS MD2 MD3 MD5 MDC MDL MMD MS3D NDO NFF OBJ OFF OGRE OPENGEX PLY
  Q3BSP Q3D RAW SIB SMD STL TERRAGEN X X3D XGL)

# --jobs N: compiles at once (default: the number of cores); --max-load L: no new compile
# while the load average is L or more (ninja -l; default: $max_load when the caller set it,
# else no limit). Sets jobs and load (the build tool's arguments after "--").
deps_options() {
  jobs=$(nproc)
  load=()
  [ -n "${max_load:-}" ] && load=(-- -l "$max_load")
  while [ $# -gt 0 ]; do
    case $1 in
      -h | --help) echo "$usage"; exit 0 ;;
      --jobs) [ $# -ge 2 ] || deps_usage_error "--jobs needs a value"; jobs=$2; shift 2 ;;
      --max-load) [ $# -ge 2 ] || deps_usage_error "--max-load needs a value"; load=(-- -l "$2"); shift 2 ;;
      *) deps_usage_error "unknown argument $1" ;;
    esac
  done
}
deps_usage_error() {
  printf '%s: %s\n%s\n' "$self" "$1" "$usage" >&2
  exit 2
}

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

# The versions the Linux build links and their tarballs: sets assimp_v, meshopt_v, zlib_v
# and assimp_src, meshopt_src, zlib_src.
deps_sources() {
  assimp_v=$(upstream libassimp-dev)
  meshopt_v=$(upstream libmeshoptimizer-dev)
  zlib_v=$(upstream zlib1g)
  assimp_src=$(orig assimp "$assimp_v")
  meshopt_src=$(orig meshoptimizer "$meshopt_v")
  zlib_src=$(orig zlib "$zlib_v")
}

deps_need_files() {
  local f
  for f in "$@"; do
    [ -f "$f" ] || die "missing $f (run scripts/install-deps.sh test)"
  done
}

# Names the build by the versions and a hash of what shapes it: the caller's recipe, the
# files in key_files (the tarballs come after them), the first line of "${compiler[@]}
# --version" and the versions of the packages in key_packages. Prints the prefix and ends
# the script when that build is in the cache; else waits for the cache's lock (one build
# at a time; whoever waited finds the other's result) and returns with name, prefix and
# work set. The work directory stays when a step fails, so that a second run goes on
# where the first stopped; it goes once the result is in place.
deps_cached_or_lock() {
  local key
  key=$({
    echo "$recipe"
    sha256sum "${key_files[@]}" "$assimp_src" "$meshopt_src" "$zlib_src" | cut -d' ' -f1
    "${compiler[@]}" --version 2>/dev/null | head -1
    dpkg-query -W -f='${Package} ${Version}\n' "${key_packages[@]}"
  } | sha256sum | cut -c1-12)
  name=assimp-${assimp_v}_meshoptimizer-${meshopt_v}${name_extra:-}_$key
  prefix=$cache/$kind/$name
  work=$cache/$kind/.build-$name
  if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
  fi
  mkdir -p "$cache/$kind" || die "cannot create $cache/$kind"
  exec 9>"$cache/$kind/.lock"
  flock 9
  if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
  fi
  start=$(date +%s)
}

# The three tarballs unpacked into $work/src once, with what Debian's tarball leaves out of
# Assimp's contrib/, from the packages Debian's own build uses instead (utf8cpp, stb) and
# from zlib's source (minizip; Assimp's list of its files has a crypt.c of its own, which
# minizip keeps in crypt.h). Sets a, m and z to the three source trees and empties
# $work/prefix.
deps_unpack() {
  if [ ! -f "$work/src/.unpacked" ]; then
    rm -rf "$work"
    mkdir -p "$work/src"
    tar -C "$work/src" -xf "$assimp_src"
    tar -C "$work/src" -xf "$meshopt_src"
    tar -C "$work/src" -xf "$zlib_src"
    deps_trees
    { [ -d "$a/code" ] && [ -d "$m/src" ] && [ -f "$z/zlib.h" ] && [ -d "$z/contrib/minizip" ]; } ||
      die "unexpected layout of the source tarballs"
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
  deps_trees
  rm -rf "$work/prefix"
  mkdir -p "$work/prefix/lib" "$work/prefix/include"
}
deps_trees() {
  a=$(echo "$work"/src/assimp-*)
  m=$(echo "$work"/src/meshoptimizer-*)
  z=$(echo "$work"/src/zlib-*)
}

# One step of a library's build, its output appended to $work/$1.log; a failure shows the
# log's end and ends the script with "$2 failed".
deps_step() {
  local lib=$1 what=$2
  shift 2
  "$@" >>"$work/$lib.log" 2>&1 || { tail -40 "$work/$lib.log" >&2; die "$what failed (log: $work/$lib.log)"; }
}

# CMake's arguments for both libraries: static, installed into $work/prefix, built with
# $flags (Debian builds both at -O2 without NDEBUG; so do we, so that both tools run the
# same code). The configure command is "${configure[@]}" (cmake, or emcmake cmake), any
# toolchain arguments in cmake_extra.
deps_cmake_args() {
  common=(-G Ninja "${cmake_extra[@]}" -DCMAKE_BUILD_TYPE=None
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_INSTALL_PREFIX="$work/prefix"
    -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF --no-warn-unused-cli)
}

deps_build_meshoptimizer() {  # a few seconds
  deps_cmake_args
  rm -f "$work/meshoptimizer.log"
  deps_step meshoptimizer "configuring meshoptimizer" \
    "${configure[@]}" -S "$m" -B "$work/meshoptimizer" "${common[@]}" -DMESHOPT_BUILD_SHARED_LIBS=OFF
  deps_step meshoptimizer "building meshoptimizer" cmake --build "$work/meshoptimizer" -j "$jobs" "${load[@]}"
  deps_step meshoptimizer "installing meshoptimizer" cmake --install "$work/meshoptimizer"
}

# Assimp with the importers above and no exporters, Draco, tools or tests, against the
# zlib at $1 (the library) and $2 (its include directory), minizip built in.
deps_build_assimp() {
  local importer_flags=() i enabled
  for i in "${importers[@]}"; do importer_flags+=("-DASSIMP_BUILD_${i}_IMPORTER=ON"); done
  deps_cmake_args
  rm -f "$work/assimp.log"
  deps_step assimp "configuring Assimp" "${configure[@]}" -S "$a" -B "$work/assimp" "${common[@]}" \
    -DASSIMP_BUILD_ALL_IMPORTERS_BY_DEFAULT=OFF "${importer_flags[@]}" \
    -DASSIMP_NO_EXPORT=ON -DASSIMP_BUILD_ASSIMP_TOOLS=OFF -DASSIMP_BUILD_TESTS=OFF \
    -DASSIMP_BUILD_SAMPLES=OFF -DASSIMP_BUILD_DOCS=OFF -DASSIMP_BUILD_DRACO=OFF \
    -DASSIMP_BUILD_ZLIB=OFF -DZLIB_LIBRARY="$1" -DZLIB_INCLUDE_DIR="$2" \
    -DASSIMP_BUILD_MINIZIP=ON -DASSIMP_WARNINGS_AS_ERRORS=OFF -DASSIMP_IGNORE_GIT_HASH=ON \
    -DASSIMP_INJECT_DEBUG_POSTFIX=OFF -DASSIMP_INSTALL_PDB=OFF
  enabled=$(sed -n 's/.*Enabled importer formats: *//p' "$work/assimp.log")
  [ "$(tr ' ' '\n' <<<"$enabled" | grep -c .)" = ${#importers[@]} ] ||
    die "Assimp enabled other importers than asked: $enabled"
  deps_step assimp "building Assimp" cmake --build "$work/assimp" -j "$jobs" "${load[@]}"
  deps_step assimp "installing Assimp" cmake --install "$work/assimp"
  { [ -f "$work/prefix/lib/libassimp.a" ] && [ -f "$work/prefix/lib/libmeshoptimizer.a" ]; } ||
    die "the build left no libassimp.a or libmeshoptimizer.a"
}

# The result in place: versions.txt (the lines given, after Assimp's and meshoptimizer's),
# the mark of a finished build, older builds (other versions or inputs) gone; prints the
# prefix.
deps_finish() {
  {
    echo "assimp $assimp_v (importers: ${importers[*]}; no exporters, no Draco)"
    echo "meshoptimizer $meshopt_v"
    printf '%s\n' "$@"
    echo "compiler: $("${compiler[@]}" --version 2>/dev/null | head -1)"
  } >"$work/prefix/versions.txt"
  touch "$work/prefix/.complete"
  find "$cache/$kind" -mindepth 1 -maxdepth 1 -type d \( -name 'assimp-*' -o -name '.build-*' \) \
    ! -name "$name" ! -name ".build-$name" -exec rm -rf {} +
  mv "$work/prefix" "$prefix"
  rm -rf "$work"
  log "done in $(($(date +%s) - start)) s"
  echo "$prefix"
}
