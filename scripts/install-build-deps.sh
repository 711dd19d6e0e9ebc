#!/usr/bin/env bash
# Installs what building the programs needs on a fresh Debian 12 machine (as
# root): the compiler, CMake, Debian's FLAC, Ogg, Vorbis and Opus libraries,
# and the source packages' index, from which the build makes static
# libsndfile and libsoxr (scripts/build-audio-libs.sh). Does nothing when all
# of it is there already.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
packages=(g++ make cmake dpkg-dev pkg-config libflac-dev libogg-dev libvorbis-dev libopus-dev)
sources=/etc/apt/sources.list.d/vowelstart-deb-src.sources

missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
have_sources() { grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; }
if [[ ${#missing[@]} -eq 0 ]] && have_sources; then
  exit 0
fi

if ! have_sources; then
  # The same mirror and suites as the binary packages.
  cat >"$sources" <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
fi
apt-get update
apt-get install -y --no-install-recommends "${packages[@]}"
