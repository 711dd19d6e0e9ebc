#!/usr/bin/env bash
# Builds the audio libraries the programs read recordings with, as static
# libraries, from Debian's own source packages:
#
#   scripts/build-audio-libs.sh linux PREFIX   libsndfile and libsoxr (FLAC, Ogg,
#                                              Vorbis and Opus are Debian's)
#   scripts/build-audio-libs.sh mingw PREFIX   all six, cross-built for Windows
#
# Debian ships no static libsndfile or libsoxr, and no MinGW build of any of
# them; the programs are linked statically (every run starts five of them, and
# a dynamic libsndfile costs each start about 6 ms). The same sources on both
# systems give the same samples. PREFIX/.complete marks a finished build: a
# later call returns at once. Needs a deb-src line for Debian's mirror and
# dpkg-dev (scripts/install-build-deps.sh sets both up). About 1 minute on 2
# cores for linux, 3 for mingw.
set -euo pipefail

target="${1:?usage: build-audio-libs.sh linux|mingw PREFIX}"
prefix="${2:?usage: build-audio-libs.sh linux|mingw PREFIX}"
case "$target" in linux | mingw) ;; *) echo "build-audio-libs.sh: unknown target $target" >&2; exit 2 ;; esac

mkdir -p "$prefix"
prefix="$(cd "$prefix" && pwd)"
[[ -f "$prefix/.complete" ]] && exit 0

work="$prefix/.work"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
jobs="$(nproc 2>/dev/null || echo 2)"

# The sources, with Debian's patches applied: kept beside the prefixes, so
# that the other target's build takes them from there.
sources="$(dirname "$prefix")/sources"
mkdir -p "$sources"
unpacked() {  # PACKAGE: prints the folder of its unpacked source
  local package="$1" dsc
  dsc="$(ls "$sources/${package}"_*.dsc 2>/dev/null | head -1 || true)"
  if [[ -z "$dsc" ]]; then
    (cd "$sources" && apt-get source --download-only "$package" >/dev/null 2>"$work/apt.log") || {
      echo "build-audio-libs.sh: apt-get source $package failed (is there a deb-src line? see scripts/install-build-deps.sh):" >&2
      cat "$work/apt.log" >&2
      exit 1
    }
    dsc="$(ls "$sources/${package}"_*.dsc | head -1)"
  fi
  local folder="$work/src-$package"
  dpkg-source --no-check -x "$dsc" "$folder" >/dev/null
  echo "$folder"
}

cmake_common=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_INSTALL_PREFIX="$prefix"
  -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PREFIX_PATH="$prefix")
if [[ "$target" == mingw ]]; then
  cmake_common+=(-DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64
    -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++
    -DCMAKE_RC_COMPILER=x86_64-w64-mingw32-windres
    "-DCMAKE_FIND_ROOT_PATH=$prefix;/usr/x86_64-w64-mingw32"
    -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
    -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY)
  # Only our own .pc files: the host's would leak Linux flags in.
  export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
  export PKG_CONFIG_PATH=""
fi

build_cmake() {  # PACKAGE [CMAKE OPTION ...]
  local package="$1" source
  shift
  source="$(unpacked "$package")"
  echo "build-audio-libs.sh: $target: building $package" >&2
  cmake -S "$source" -B "$work/build-$package" -G "Unix Makefiles" "${cmake_common[@]}" "$@" \
    >"$work/$package.log" 2>&1 &&
    cmake --build "$work/build-$package" -j"$jobs" >>"$work/$package.log" 2>&1 &&
    cmake --install "$work/build-$package" >>"$work/$package.log" 2>&1 || {
    echo "build-audio-libs.sh: building $package failed:" >&2
    tail -40 "$work/$package.log" >&2
    exit 1
  }
}

if [[ "$target" == mingw ]]; then
  build_cmake libogg -DINSTALL_DOCS=OFF
  # Their hardening would import ADVAPI32 into every .exe.
  build_cmake flac -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF \
    -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
  build_cmake libvorbis
  # opus 1.3.1's CMake needs a file its tarball lacks: autotools. Its
  # configure adds _FORTIFY_SOURCE unless CFLAGS defines it: that would want
  # the _chk functions, another DLL's.
  opus="$(unpacked opus)"
  echo "build-audio-libs.sh: $target: building opus" >&2
  (cd "$opus" && CFLAGS="-O2 -D_FORTIFY_SOURCE=0" ./configure --host=x86_64-w64-mingw32 --prefix="$prefix" --libdir="$prefix/lib" \
    --disable-shared --enable-static --disable-doc --disable-extra-programs \
    --disable-stack-protector >"$work/opus.log" 2>&1 &&
    make -j"$jobs" >>"$work/opus.log" 2>&1 && make install >>"$work/opus.log" 2>&1) || {
    echo "build-audio-libs.sh: building opus failed:" >&2
    tail -40 "$work/opus.log" >&2
    exit 1
  }
  sndfile_flags=(-DCMAKE_C_FLAGS="-DFLAC__NO_DLL")
else
  sndfile_flags=()
fi

# No MP3 (its decoder and encoder are not in every build), no programs.
build_cmake libsndfile "${sndfile_flags[@]}" -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF \
  -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_REGTEST=OFF -DENABLE_CPACK=OFF \
  -DINSTALL_MANPAGES=OFF -DENABLE_PACKAGE_CONFIG=OFF -DINSTALL_PKGCONFIG_MODULE=ON
# Double precision in plain C only: no engine chosen by the processor's
# vector units, no threads, so every machine computes the same samples.
build_cmake libsoxr -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF -DBUILD_TESTS=OFF \
  -DBUILD_EXAMPLES=OFF -DWITH_CR32S=OFF -DWITH_CR64S=OFF -DWITH_VR32=OFF -DWITH_AVFFT=OFF \
  -DWITH_PFFFT=OFF -DWITH_DEV_TRACE=OFF

touch "$prefix/.complete"
echo "build-audio-libs.sh: $target: done, in $prefix" >&2
