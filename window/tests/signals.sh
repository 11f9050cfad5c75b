#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program and SIGTERM, SIGHUP and SIGINT under a virtual X display. A signal
# the program meets at its default action ends it: it leaves its event loop and exits
# with status 0, its pane's pages (the user's text) are gone from the runtime folder,
# and no process of its own stays behind; the preview file beside the program stays, as
# it does when the window is closed. A signal ignored when the program starts (nohup's
# SIGHUP, the SIGINT of a shell's background job) stays ignored: the program goes on
# with its pages, and SIGTERM still ends it as above.
#   signals.sh TINTORA
set -euo pipefail

exe=$1
test_name=signals
# shellcheck source=../../tests/support/xvfb.sh
source "$(dirname "$0")/../../tests/support/xvfb.sh"
start_xvfb

runtime="$work/run"
mkdir -m 0700 "$runtime"

pages() { compgen -G "$runtime/tintora-pane-*/page.htm" >/dev/null; }
leftovers() { compgen -G "$runtime/tintora-pane-*" || true; }
# Whether the process's mask of ignored signals (SigIgn in /proc) holds signal SIG.
ignores() {
  local mask number
  mask=$(awk '/^SigIgn:/ {print $2}' "/proc/$1/status")
  number=$(kill -l "$2")
  (((16#$mask >> (number - 1)) & 1))
}

# Each row: the signal sent, and its action when the program starts: "default", or
# "ignored". A shell script's background job starts with SIGINT ignored, so every row
# sets its signal's action itself.
rows=(
  "TERM default"
  "HUP default"
  "INT default"
  "HUP ignored" # as nohup starts a program
  "INT ignored" # as a shell starts a background job
)
for row in "${rows[@]}"; do
  read -r signal start <<<"$row"
  case $start in
  default) action=--default-signal=$signal ;;
  ignored) action=--ignore-signal=$signal ;;
  esac
  start_tintora "$action" XDG_RUNTIME_DIR="$runtime" LD_PRELOAD="$(gl_driver_preload)"
  wait_for 300 pages || fail "the pane wrote no page to the runtime folder"
  children=$(pgrep -d ' ' -P "$app_pid" || true)
  [ -n "$children" ] || fail "the program has no browser engine processes"
  ending=$signal
  if [ "$start" = ignored ]; then
    ignores "$app_pid" "$signal" || fail "SIG$signal, ignored at start, is caught by the running program"
    kill -"$signal" "$app_pid"
    sleep 3
    kill -0 "$app_pid" 2>/dev/null || fail "SIG$signal, ignored at start, ended the program"
    pages || fail "SIG$signal, ignored at start, took the pane's pages away"
    ending=TERM
  fi
  kill -"$ending" "$app_pid"
  # The signal reaches the program, not the shell's job: wait lets the status through.
  status=0
  wait_for 300 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "SIG$ending did not end the program in 30 s"
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 0 ] || fail "after SIG$ending the program exited with status $status"
  left=$(leftovers)
  [ -z "$left" ] || fail "after SIG$ending the pane's pages stayed: $left"
  test -s "$work/tintora.htm" || fail "after SIG$ending the preview file is gone"
  for child in $children; do
    wait_for 100 bash -c "! kill -0 $child 2>/dev/null" || fail "after SIG$ending process $child stayed"
  done
  if [ "$start" = ignored ]; then
    echo "SIG$signal ignored at start: still ignored; SIGTERM: exit status 0, nothing left"
  else
    echo "SIG$signal: exit status 0, nothing left in the runtime folder"
  fi
done
