#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every libFuzzer target for a bounded time, starting from its committed seed
# corpus (fuzz/corpus/<name>) and collecting new inputs in a temporary folder.
# Exits non-zero when any target finds a fault; the input that shows it is kept in
# <build>/findings/ with the command that replays it.
#   fuzz/run.sh [BUILD_DIR] [SECONDS_PER_TARGET]     (defaults: build/fuzz, 30)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/fuzz}
seconds=${2:-30}
findings="$build/findings"
work=$(mktemp -d "${TMPDIR:-/tmp}/tintora-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

settings="$build/fuzz/fuzzers.env"
if [ ! -f "$settings" ]; then
  echo "fuzz: $settings is missing (cmake --preset fuzz && cmake --build --preset fuzz)" >&2
  exit 1
fi
# shellcheck source=/dev/null
. "$settings" # the targets' names ($fuzzers) and the tests' sanitizer settings

status=0
for name in $fuzzers; do
  exe="$build/fuzz/${name}_fuzz"
  if [ ! -x "$exe" ]; then
    echo "fuzz: $exe is not built (cmake --preset fuzz && cmake --build --preset fuzz)" >&2
    exit 1
  fi
  mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
  log="$work/$name/log"
  echo "fuzz: $name for ${seconds}s from fuzz/corpus/$name"
  if "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$work/$name/artifacts/" \
    "$work/$name/corpus" "fuzz/corpus/$name" >"$log" 2>&1; then
    grep -E '^Done [0-9]+ runs' "$log" | sed "s/^/fuzz: $name: /"
    grep -E '^stat::(number_of_executed_units|new_units_added):' "$log" | sed "s/^/fuzz: $name: /"
  else
    status=1
    echo "fuzz: $name FOUND A FAULT; its report:" >&2
    grep -v -E '^#[0-9]+\s+(NEW|REDUCE|pulse|INITED)' "$log" | tail -n 60 >&2
    mkdir -p "$findings"
    for a in "$work/$name/artifacts"/*; do
      [ -e "$a" ] || continue
      cp "$a" "$findings/$name-$(basename "$a")"
      echo "fuzz: kept $findings/$name-$(basename "$a"); replay: $exe $findings/$name-$(basename "$a")" >&2
    done
  fi
done
exit $status
