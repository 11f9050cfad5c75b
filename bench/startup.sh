#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up of the window against its floor, in turn, on one X display:
#   tintora    from launch to the first preview file written (the file's modification
#              time; the file lies beside the program and is removed before each run)
#   bare_pane  from launch to a bare Qt Widgets window with one browser view having
#              loaded "about:blank" (bench/bare_pane.cpp)
# Prints every run and the medians in ms.
#   bench/startup.sh [BUILD_DIR [RUNS]]     (default build/release, 8 runs of each)
# Without a display it runs itself under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${2:-8}

if [ -z "${DISPLAY:-}" ] && [ -z "${TINTORA_STARTUP_XVFB:-}" ]; then
  exec env TINTORA_STARTUP_XVFB=1 xvfb-run -a -s '-screen 0 1024x768x24' "$0" "$build" "$runs"
fi
export QT_QPA_PLATFORM=xcb
# The browser engine refuses root with its sandbox on; this is the benchmark's setting.
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

tintora=$build/window/tintora
bare=$build/bench/bare_pane
preview=${tintora}.htm
for exe in "$tintora" "$bare"; do
  [ -x "$exe" ] || { echo "startup: $exe is missing; build the release preset first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now_ns() { date +%s%N; }
mtime_ns() { stat -c %.9Y "$1" | tr -d .; }

# measure FILE COMMAND...: starts the command, waits until FILE holds something, ends
# the command and prints the ms from the launch to the file's last modification.
measure() {
  local file=$1
  shift
  rm -f "$file"
  local start pid
  start=$(now_ns)
  "$@" >"$work/log" 2>&1 &
  pid=$!
  for ((i = 0; i < 600; i++)); do
    [ -s "$file" ] && break
    sleep 0.02
  done
  sleep 0.2
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ ! -s "$file" ]; then
    cat "$work/log" >&2
    echo "startup: $file never appeared" >&2
    exit 1
  fi
  echo $((($(mtime_ns "$file") - start) / 1000000))
}

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# A first run of each fills the file cache.
measure "$preview" "$tintora" >/dev/null
measure "$work/warm" "$bare" "$work/warm" >/dev/null
: >"$work/tintora"
: >"$work/bare"
for ((r = 1; r <= runs; r++)); do
  t=$(measure "$preview" "$tintora")
  b=$(measure "$work/done" "$bare" "$work/done")
  echo "run $r: tintora first preview file ${t} ms, bare window loaded ${b} ms"
  echo "$t" >>"$work/tintora"
  echo "$b" >>"$work/bare"
done
tm=$(median <"$work/tintora")
bm=$(median <"$work/bare")
echo "medians of $runs runs: tintora ${tm} ms, bare window ${bm} ms, ratio $(awk -v t="$tm" -v b="$bm" 'BEGIN { printf "%.2f", t / b }')"
