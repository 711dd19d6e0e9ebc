#!/usr/bin/env bash
# Installs the test dependencies, builds every lane and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# The tests against SPTK and netpbm fail, rather than skip, when those are
# missing: this script installs them.
export CI="${CI:-true}"
bash scripts/install-test-deps.sh
cmake --workflow --preset ci
cmake --workflow --preset asan
bash scripts/test-windows.sh
