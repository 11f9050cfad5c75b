#!/usr/bin/env bash
# Sets everything up, builds and runs every test. Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/make-test-locales.sh

jobs=$(nproc)
echo "== dev build (warnings as errors) =="
cmake --preset dev
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"
