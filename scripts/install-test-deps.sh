#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
bash "$(dirname "$0")/install-build-deps.sh"
apt-get update
apt-get install -y --no-install-recommends \
  g++ make cmake libgtest-dev libgmock-dev googletest libbenchmark-dev \
  clang libclang-rt-14-dev clang-format \
  sptk netpbm python3 espeak-ng libespeak-ng-dev sox lame praat parallel \
  xvfb xdotool imagemagick unzip \
  festival festvox-kallpc16k festvox-us-slt-hts festvox-italp16k festvox-itapc16k \
  festvox-suopuhe-lj festvox-suopuhe-mv festvox-hi-nsk festival-hi festvox-mr-nsk festival-mr \
  festvox-ru festvox-ca-ona-hts \
  munge slurmctld slurmd slurm-client openssh-server openssh-client rsync \
  g++-mingw-w64-x86-64-posix wine wine64 \
  chromium fonts-dejavu-core
