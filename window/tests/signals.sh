#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program ended by SIGTERM, SIGHUP and SIGINT under a virtual X display: each
# time it leaves its event loop and exits with status 0, its pane's pages (the user's
# text) are gone from the runtime folder, and no process of its own stays behind. The
# preview file beside the program stays, as it does when the window is closed.
#   signals.sh TINTORA
set -euo pipefail

exe=$1
test_name=signals
# shellcheck source=../../tests/support/xvfb.sh
source "$(dirname "$0")/../../tests/support/xvfb.sh"
start_xvfb

cp "$exe" "$work/tintora"
runtime="$work/run"
mkdir -m 0700 "$runtime"

pages() { compgen -G "$runtime/tintora-pane-*/page.htm" >/dev/null; }
leftovers() { compgen -G "$runtime/tintora-pane-*" || true; }

for signal in TERM HUP INT; do
  rm -f "$work/tintora.htm"
  (cd "$work" && XDG_RUNTIME_DIR=$runtime QTWEBENGINE_DISABLE_SANDBOX=1 \
    LD_PRELOAD=$(gl_driver_preload) exec ./tintora >"$work/app.log" 2>&1) &
  app_pid=$!
  wait_for 600 test -s "$work/tintora.htm" || fail "no preview file after 60 s"
  wait_for 300 pages || fail "the pane wrote no page to the runtime folder"
  children=$(pgrep -d ' ' -P "$app_pid" || true)
  [ -n "$children" ] || fail "the program has no browser engine processes"
  kill -"$signal" "$app_pid"
  # The signal reaches the program, not the shell's job: wait lets the status through.
  status=0
  wait_for 300 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "SIG$signal did not end the program in 30 s"
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 0 ] || fail "after SIG$signal the program exited with status $status"
  left=$(leftovers)
  [ -z "$left" ] || fail "after SIG$signal the pane's pages stayed: $left"
  test -s "$work/tintora.htm" || fail "after SIG$signal the preview file is gone"
  for child in $children; do
    wait_for 100 bash -c "! kill -0 $child 2>/dev/null" || fail "after SIG$signal process $child stayed"
  done
  echo "SIG$signal: exit status 0, nothing left in the runtime folder"
done
