#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The display ends under the running window, as it does when the user logs out or the
# session crashes. Qt ends the program then with exit(1), from inside its event loop,
# with every object of the program still alive; the program must end that way too:
# status 1, no signal, no sanitizer report, nothing of its own left behind. Starts a copy
# of the program in a temporary folder, with temporary and runtime folders of its own and
# a Chinese locale (so Qt's own translations are loaded), waits for the window and for
# the pane's copy of the preview file, ends the Xvfb, then checks the status, the log,
# the pane's folder and the browser engine's processes.
#   display_gone.sh TINTORA
set -euo pipefail

exe=$1

test_name=display_gone
# shellcheck source=../../tests/support/xvfb.sh
source "$(dirname "$0")/../../tests/support/xvfb.sh"
start_xvfb

mkdir -m 700 "$work/tmp" "$work/run"
start_tintora TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/run" LANG=zh_CN.UTF-8 LANGUAGE='' LC_ALL='' \
  LC_MESSAGES=''
window_shown() { xdotool search --onlyvisible --name '^Tintora$' >/dev/null 2>&1; }
wait_for 600 window_shown || fail "no window named Tintora"
# The folders holding the pane's pages, in the runtime folder or the temporary one (the
# browser engine makes and removes files of its own there meanwhile).
copy_folders() {
  { find "$work/tmp" "$work/run" -name '*.htm' -printf '%h\n' 2>/dev/null || true; } | sort -u
}
copied() { [ -n "$(copy_folders)" ]; }
wait_for 300 copied || fail "the pane made no copy of the preview file"
folders=$(copy_folders)
# The browser engine's processes: the program's descendants.
engine=$(descendants "$app_pid")
[ -n "$engine" ] || fail "the browser engine runs no process of its own"
sleep 1

xvfb_pid=${xvfb_pids[0]}
kill "$xvfb_pid"
wait "$xvfb_pid" || true
xvfb_pids=()
# An ended child stays a zombie until it is waited for.
app_ended() {
  local state
  state=$(ps -o stat= -p "$app_pid" || true)
  [ -z "$state" ] || [ "${state:0:1}" = Z ]
}
wait_for 1200 app_ended || fail "the program still runs 2 minutes after its display ended"
status=0
wait "$app_pid" || status=$?
app_pid=""
echo "$test_name: the program ended with status $status"

# Under the sanitizers a finding also ends the program with status 1: the log tells.
if grep -qE 'Sanitizer|runtime error:' "$work/app.log"; then
  fail "a sanitizer reported a fault while the program ended"
fi
if [ "$status" -gt 128 ]; then
  fail "the program died of SIG$(kill -l $((status - 128))) (status $status)"
fi
broke=$(grep -m1 'X11 connection broke' "$work/app.log") || fail "the program did not end from the broken display"
echo "$test_name: Qt said: $broke"
[ "$status" -eq 1 ] || fail "status $status, not Qt's 1"
for folder in $folders; do
  [ ! -e "$folder" ] || fail "the pane's folder $folder is left behind: $(ls "$folder")"
done
engine_ended() {
  local pid
  for pid in $engine; do
    ps -p "$pid" >/dev/null && return 1
  done
  return 0
}
wait_for 100 engine_ended || fail "processes of the browser engine still run: $(ps -o pid=,args= -p "${engine//$'\n'/,}")"
echo "$test_name: status 1, no signal, the pane's folder removed, the engine's processes ended"
