#!/usr/bin/env bash
# scripts/install-build-deps.sh --print-deb-src on made-up apt folders: the
# deb-src entries it would add are the machine's own Debian entries (deb822
# and one-line, comments, disabled and other vendors' entries left out), so
# that sources come from wherever the binary packages do.
set -euo pipefail
script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/install-build-deps.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# check NAME EXPECTED: runs the script on $scratch/NAME and compares.
check() {
  local given
  given=$(APT_DIR=$scratch/$1/apt OS_RELEASE=$scratch/$1/os-release bash "$script" --print-deb-src)
  if [[ $given == "$2" ]]; then
    echo "ok: $1"
  else
    echo "FAILED: $1: got"
    printf '%s\n' "$given"
    echo "expected"
    printf '%s\n' "$2"
    failures=$((failures + 1))
  fi
}

setup() {
  mkdir -p "$scratch/$1/apt/sources.list.d"
  printf 'ID=debian\nVERSION_CODENAME=%s\n' "$2" >"$scratch/$1/os-release"
}

setup deb822 bookworm
cat >"$scratch/deb822/apt/sources.list.d/debian.sources" <<'EOF'
Types: deb
# a snapshot of the archive, once
URIs: http://archive.invalid/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://archive.invalid/debian-security
Suites: bookworm-security
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Enabled: no
Types: deb
URIs: http://archive.invalid/debian
Suites: bookworm-backports
Components: main
EOF
cat >"$scratch/deb822/apt/sources.list.d/vendor.sources" <<'EOF'
Types: deb
URIs: http://vendor.invalid/apt
Suites: nodistro
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 abc
 -----END PGP PUBLIC KEY BLOCK-----

types: deb
uris: http://mirror.invalid/debian
suites: stable bookworm-proposed-updates
components: main
signed-by:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 def
 -----END PGP PUBLIC KEY BLOCK-----
EOF
# Ours, from an earlier run, is not a source of itself.
printf 'Types: deb-src\nURIs: http://old.invalid/debian\nSuites: bookworm\nComponents: main\n' \
  >"$scratch/deb822/apt/sources.list.d/vowelstart-deb-src.sources"
check deb822 "Types: deb-src
URIs: http://archive.invalid/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://archive.invalid/debian-security
Suites: bookworm-security
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
uris: http://mirror.invalid/debian
Suites: bookworm-proposed-updates
components: main
signed-by:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 def
 -----END PGP PUBLIC KEY BLOCK-----"

setup one-line bullseye
cat >"$scratch/one-line/apt/sources.list" <<'EOF'
# the installer's
deb [signed-by=/usr/share/keyrings/k.gpg arch=amd64] http://archive.invalid/debian bullseye main non-free
deb http://archive.invalid/debian-security bullseye-security main # security
deb-src http://archive.invalid/debian buster main
deb http://archive.invalid/debian bookworm main
  deb   http://proxy.invalid:3142/debian  bullseye-updates   main
EOF
printf 'deb https://vendor.invalid/apt cloud-sdk-bullseye main\n' \
  >"$scratch/one-line/apt/sources.list.d/vendor.list"
check one-line "Types: deb-src
URIs: http://archive.invalid/debian
Suites: bullseye
Components: main non-free
Signed-By: /usr/share/keyrings/k.gpg
Architectures: amd64

Types: deb-src
URIs: http://archive.invalid/debian-security
Suites: bullseye-security
Components: main

Types: deb-src
URIs: http://proxy.invalid:3142/debian
Suites: bullseye-updates
Components: main"

setup nothing bookworm
check nothing ""

mkdir -p "$scratch/nameless/apt"
printf 'ID=debian\n' >"$scratch/nameless/os-release"
if APT_DIR=$scratch/nameless/apt OS_RELEASE=$scratch/nameless/os-release \
  bash "$script" --print-deb-src 2>"$scratch/err" >/dev/null ||
  ! grep -q "names no VERSION_CODENAME" "$scratch/err"; then
  echo "FAILED: a release without a codename is not refused: $(cat "$scratch/err")"
  failures=$((failures + 1))
else
  echo "ok: a release without a codename is refused"
fi

# No host is written in the script itself.
if grep -nE 'https?://[a-z]' "$script"; then
  echo "FAILED: the script names a host"
  failures=$((failures + 1))
fi

echo "$failures failed"
[[ $failures -eq 0 ]]
