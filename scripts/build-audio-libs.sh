#!/usr/bin/env bash
# Builds the audio libraries the programs read recordings with, as static
# libraries, from Debian's own source packages:
#
#   scripts/build-audio-libs.sh linux PREFIX   libsndfile with MP3 (mpg123 and
#                                              lame) and libsoxr (FLAC, Ogg,
#                                              Vorbis and Opus are Debian's)
#   scripts/build-audio-libs.sh mingw PREFIX   all eight, cross-built for Windows
#
# Debian ships no static libsndfile or libsoxr, and no MinGW build of any of
# them; the programs are linked statically (every run starts five of them, and
# a dynamic libsndfile costs each start about 6 ms). The same sources on both
# systems give the same samples. PREFIX/.complete marks a finished build and
# holds this script's checksum: a later call returns at once unless the
# script has changed since, when the libraries are built again. Needs a
# deb-src line for Debian's mirror and dpkg-dev (scripts/install-build-deps.sh
# sets both up). About 3 minutes of processor time for linux, 7 for mingw.
set -euo pipefail

target="${1:?usage: build-audio-libs.sh linux|mingw PREFIX}"
prefix="${2:?usage: build-audio-libs.sh linux|mingw PREFIX}"
case "$target" in linux | mingw) ;; *) echo "build-audio-libs.sh: unknown target $target" >&2; exit 2 ;; esac

mkdir -p "$prefix"
prefix="$(cd "$prefix" && pwd)"
# cmake/audio-libs.cmake compares the same checksum.
stamp="$(sha256sum "${BASH_SOURCE[0]}" | cut -d' ' -f1)"
[[ -f "$prefix/.complete" && "$(cat "$prefix/.complete")" == "$stamp" ]] && exit 0
# What an earlier version of this script installed goes: none of it is
# linked by mistake.
rm -rf "$prefix/.complete" "$prefix/lib" "$prefix/include" "$prefix/share" "$prefix/bin"

work="$prefix/.work"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
jobs="$(nproc 2>/dev/null || echo 2)"

# The sources, with Debian's patches applied: kept beside the prefixes, so
# that the other target's build takes them from there.
sources="$(dirname "$prefix")/sources"
mkdir -p "$sources"
missing_parts() {  # DSC: prints the files it lists that are not there, but signatures
  awk '/^Files:/ { listed = 1; next } /^[^ ]/ { listed = 0 } listed && $3 !~ /\.asc$/ { print $3 }' "$1" |
    while read -r name; do [[ -f "$sources/$name" ]] || echo "$name"; done
}
unpacked() {  # PACKAGE: prints the folder of its unpacked source
  local package="$1" dsc
  dsc="$(ls "$sources/${package}"_*.dsc 2>/dev/null | head -1 || true)"
  if [[ -z "$dsc" ]]; then
    # Some .dsc files list the upstream tarball's signature, which not every
    # mirror keeps: apt-get then fails after fetching all the rest. Only a
    # missing signature is let pass; dpkg-source checks the checksums of the
    # rest.
    if ! (cd "$sources" && apt-get source --download-only "$package" >/dev/null 2>"$work/apt.log"); then
      dsc="$(ls "$sources/${package}"_*.dsc 2>/dev/null | head -1 || true)"
      if [[ -z "$dsc" ]] || [[ -n "$(missing_parts "$dsc")" ]]; then
        echo "build-audio-libs.sh: apt-get source $package failed (is there a deb-src line? see scripts/install-build-deps.sh):" >&2
        cat "$work/apt.log" >&2
        exit 1
      fi
    fi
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
else
  # Ours first (mpg123's).
  export PKG_CONFIG_PATH="$prefix/lib/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
fi

failed() {  # PACKAGE: says so, with the end of its log, and stops
  echo "build-audio-libs.sh: building $1 failed:" >&2
  tail -40 "$work/$1.log" >&2
  exit 1
}

build_cmake() {  # PACKAGE [CMAKE OPTION ...]
  local package="$1" source
  shift
  source="$(unpacked "$package")"
  echo "build-audio-libs.sh: $target: building $package" >&2
  cmake -S "$source" -B "$work/build-$package" -G "Unix Makefiles" "${cmake_common[@]}" "$@" \
    >"$work/$package.log" 2>&1 &&
    cmake --build "$work/build-$package" -j"$jobs" >>"$work/$package.log" 2>&1 &&
    cmake --install "$work/build-$package" >>"$work/$package.log" 2>&1 || failed "$package"
}

# An autotools package, built and installed by the MAKE ARGUMENTS given
# (default: all of it).
build_autotools() {  # PACKAGE CFLAGS "CONFIGURE OPTION ..." [MAKE ARGUMENT ...]
  local package="$1" cflags="$2" source host=()
  local -a options
  read -r -a options <<<"$3"
  shift 3
  source="$(unpacked "$package")"
  [[ "$target" == mingw ]] && host=(--host=x86_64-w64-mingw32)
  echo "build-audio-libs.sh: $target: building $package" >&2
  (cd "$source" && CFLAGS="$cflags" ./configure "${host[@]}" --prefix="$prefix" --libdir="$prefix/lib" \
    --disable-shared --enable-static --with-pic "${options[@]}" >"$work/$package.log" 2>&1 &&
    make -j"$jobs" "$@" >>"$work/$package.log" 2>&1) || failed "$package"
  echo "$source"
}

# MP3: mpg123 decodes, lame encodes (libsndfile's MPEG support wants both;
# the programs never write). Only the libraries, not their programs.
# mpg123's plain C decoder, not one chosen by the processor's vector units,
# so that every machine decodes to the same samples; and no messages of its
# own on standard error: a file's faults reach the user in our words.
mpg123="$(build_autotools mpg123 "-O2" \
  "--with-cpu=generic_fpu --disable-modules --with-audio=dummy --disable-network --disable-messages" \
  src/config.h)"
# On Windows its own opening of files by wide paths goes: it would import
# SHLWAPI into every .exe, which keep to KERNEL32 and msvcrt, and
# libsndfile hands mpg123 the bytes itself. Its configure has no switch.
if [[ "$target" == mingw ]]; then
  sed -i 's|^#define WANT_WIN32_UNICODE 1$|/* #undef WANT_WIN32_UNICODE */|' "$mpg123/src/config.h"
  if grep -q '^#define WANT_WIN32_UNICODE' "$mpg123/src/config.h"; then
    echo "build-audio-libs.sh: cannot turn off mpg123's wide-path opening" >&2
    exit 1
  fi
fi
make -C "$mpg123" -j"$jobs" src/libmpg123/libmpg123.la >>"$work/mpg123.log" 2>&1 || failed mpg123
mkdir -p "$prefix/lib/pkgconfig" "$prefix/include"
cp "$mpg123/src/libmpg123/.libs/libmpg123.a" "$prefix/lib/"
cp "$mpg123/src/libmpg123/mpg123.h" "$mpg123/src/libmpg123/fmt123.h" "$prefix/include/"
cp "$mpg123/libmpg123.pc" "$prefix/lib/pkgconfig/"
lame="$(build_autotools lame "-O2" \
  "--disable-frontend --disable-decoder --disable-analyzer-hooks --disable-gtktest" -C libmp3lame)"
{ make -C "$lame/libmp3lame" install && make -C "$lame/include" install; } >>"$work/lame.log" 2>&1 ||
  failed lame

if [[ "$target" == mingw ]]; then
  build_cmake libogg -DINSTALL_DOCS=OFF
  # Their hardening would import ADVAPI32 into every .exe.
  build_cmake flac -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF \
    -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
  build_cmake libvorbis
  # opus 1.3.1's CMake needs a file its tarball lacks: autotools. Its
  # configure adds _FORTIFY_SOURCE unless CFLAGS defines it: that would want
  # the _chk functions, another DLL's.
  opus="$(build_autotools opus "-O2 -D_FORTIFY_SOURCE=0" \
    "--disable-doc --disable-extra-programs --disable-stack-protector")"
  make -C "$opus" install >>"$work/opus.log" 2>&1 || failed opus
  sndfile_flags=(-DCMAKE_C_FLAGS="-DFLAC__NO_DLL")
else
  sndfile_flags=()
fi

# No programs. MPEG is checked: libsndfile would leave it out without a word
# if it did not find mpg123 and lame.
build_cmake libsndfile "${sndfile_flags[@]}" -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON \
  -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_REGTEST=OFF -DENABLE_CPACK=OFF \
  -DINSTALL_MANPAGES=OFF -DENABLE_PACKAGE_CONFIG=OFF -DINSTALL_PKGCONFIG_MODULE=ON
if ! grep -q '^#define HAVE_MPEG 1' "$work/build-libsndfile/src/config.h"; then
  echo "build-audio-libs.sh: libsndfile was configured without MP3 (mpg123 or lame not found):" >&2
  grep -i 'mpeg\|mpg123\|lame' "$work/libsndfile.log" >&2
  exit 1
fi
# Double precision in plain C only: no engine chosen by the processor's
# vector units, no threads, so every machine computes the same samples.
build_cmake libsoxr -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF -DBUILD_TESTS=OFF \
  -DBUILD_EXAMPLES=OFF -DWITH_CR32S=OFF -DWITH_CR64S=OFF -DWITH_VR32=OFF -DWITH_AVFFT=OFF \
  -DWITH_PFFFT=OFF -DWITH_DEV_TRACE=OFF

echo "$stamp" >"$prefix/.complete"
echo "build-audio-libs.sh: $target: done, in $prefix" >&2
