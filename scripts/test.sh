#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets everything up, builds and runs every test. Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --test
scripts/make-test-locales.sh

jobs=$(nproc)
echo "== dev build (warnings as errors) =="
cmake --preset dev
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"

echo "== lint: clang-format (dry run) over every source, clang-tidy over the product folders =="
scripts/lint.sh build/dev

echo "== asan build (clang, AddressSanitizer and UndefinedBehaviorSanitizer; no finding allowed) =="
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

echo "== release build: the Debian package and the installed program =="
cmake --preset release
cmake --build --preset release -j "$jobs" --target tintora tintora-render
ctest --preset package

fuzz_seconds=${TINTORA_FUZZ_SECONDS:-30}
echo "== fuzzing (libFuzzer with ASan and UBSan, ${fuzz_seconds}s per target) =="
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
fuzz/run.sh build/fuzz "$fuzz_seconds"
