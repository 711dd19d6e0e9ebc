#!/usr/bin/env bash
# Installs the test dependencies, builds every lane and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# The tests against SPTK and netpbm fail, rather than skip, when those are
# missing: this script installs them.
export CI="${CI:-true}"
bash scripts/install-test-deps.sh
bash scripts/check-format.sh
cmake --workflow --preset ci
# The DSP loops without their AVX2 clones, against SPTK (about 1.5 min).
cmake --workflow --preset baseline
cmake --workflow --preset asan
# The two readers under libFuzzer, each for VOWELSTART_FUZZ_SECONDS (60 s by default)
# from the seeds in tests/tools/wavdump/wav_seeds and recording_seeds (about 3 min in all).
cmake --workflow --preset fuzz
bash scripts/test-windows.sh
