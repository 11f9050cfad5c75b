#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The keyboard map history's cost per key (keymap_bench) under a virtual X display of its
# own, and, when OTHER is given (keymap_bench built against another commit's history), the
# same beside it in one run: the two programs alternate for 5 rounds, each round's figure
# is the program's median of 5 repetitions, and each row gives the median over the rounds
# of the wall time per key (press and release) and their ratio.
#
#   bench/keymap_bench.sh [BENCH] [OTHER]
#
# BENCH defaults to build/dev/bench/keymap_bench.
set -euo pipefail
cd "$(dirname "$0")/.."

bench=$(realpath "${1:-build/dev/bench/keymap_bench}")
other=${2:+$(realpath "$2")}

test_name=keymap_bench
# shellcheck source=../tests/support/xvfb.sh
source tests/support/xvfb.sh
start_xvfb >/dev/null
export QT_QPA_PLATFORM=xcb

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# One run: "name real_time_ns" for each benchmark's median.
run() {
  "$1" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null |
    awk -F, '/_median"?,/ {gsub(/"/, "", $1); sub(/\/real_time_median$/, "", $1); print $1, $3}'
}

programs=("$bench")
[ -n "$other" ] && programs+=("$other")
for _ in 1 2 3 4 5; do
  for i in "${!programs[@]}"; do
    run "${programs[$i]}" | sed "s/^/$i /" >>"$work/figures"
  done
done

figure() { awk -v p="$1" -v n="$2" '$1 == p && $2 == n {print $3}' "$work/figures" | median; }
us() { awk -v ns="$1" 'BEGIN {printf (ns >= 10000 ? "%.0f µs" : "%.2f µs"), ns / 1000}'; }

if [ -n "$other" ]; then
  echo "| key (press and release) | this build | other build | other / this |"
  echo "|---|---|---|---|"
else
  echo "| key (press and release) | time |"
  echo "|---|---|"
fi
for name in BM_KeyboardKey BM_Letter BM_UnreadKey; do
  this=$(figure 0 "$name")
  if [ -n "$other" ]; then
    that=$(figure 1 "$name")
    echo "| $name | $(us "$this") | $(us "$that") | $(awk -v a="$that" -v b="$this" 'BEGIN {printf "%.1f×", a / b}') |"
  else
    echo "| $name | $(us "$this") |"
  fi
done
