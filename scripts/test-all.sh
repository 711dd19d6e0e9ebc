#!/usr/bin/env bash
# Installs the test dependencies, builds every lane and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-test-deps.sh
cmake --workflow --preset ci
cmake --workflow --preset asan
bash scripts/test-windows.sh
