#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the real program prints on the terminal when it starts, under a virtual X display,
# as a user whom the browser engine's sandbox runs for (nobody when the test runs as root)
# and with nothing set for Qt: nothing at all, from its start until SIGTERM ends it with
# its pane's page shown and the engine's processes running. With QT_LOGGING_RULES asking
# for the browser engine's account of its context, that account comes back.
#   quiet_start.sh TINTORA
set -euo pipefail

exe=$1
test_name=quiet_start
# shellcheck source=../../tests/support/xvfb.sh
source "$(dirname "$0")/../../tests/support/xvfb.sh"
start_xvfb

unprivileged_user
chmod 755 "$work"
mkdir "$work/bin" "$work/run"
cp "$exe" "$work/bin/tintora"
chown "$user" "$work/bin" "$work/run"
chmod 0700 "$work/run"
sanitizer_env=()
for v in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
  if [ -n "${!v:-}" ]; then sanitizer_env+=("$v=${!v}"); fi
done

pages() { compgen -G "$work/run/tintora-pane-*/page.htm" >/dev/null; }

# Starts the program with the environment words given (none, or QT_LOGGING_RULES=...),
# waits until its pane shows its page and the engine's processes run, and ends it with
# SIGTERM; its output, both streams, is left in $work/app.log.
start_and_end() {
  rm -f "$work/bin/tintora.htm" "$work/app.log"
  "${as_user[@]}" env -i "${sanitizer_env[@]}" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" \
    HOME=/nonexistent XDG_RUNTIME_DIR="$work/run" LANG=C.UTF-8 \
    LD_PRELOAD="$(gl_driver_preload)" "$@" "$work/bin/tintora" >"$work/app.log" 2>&1 &
  app_pid=$!
  wait_for 600 test -s "$work/bin/tintora.htm" || fail "no preview file after 60 s"
  wait_for 300 pages || fail "the pane wrote no page to the runtime folder"
  wait_for 300 pgrep -P "$app_pid" >/dev/null || fail "the browser engine started no process"
  kill -TERM "$app_pid"
  wait_for 300 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "SIGTERM did not end the program"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 0 ] || fail "after SIGTERM the program exited with status $status"
}

start_and_end
# In a sanitizer build the sanitizer's runtime may warn about itself as the program ends
# (no symbolizer on the PATH, for example): those lines are not the program's. A finding
# ends the program with a status other than 0, which start_and_end checks.
printed=$work/app.log
if [ ${#sanitizer_env[@]} -gt 0 ]; then
  grep -v -E '^==[0-9]+==WARNING: ' "$work/app.log" >"$work/printed.log" || true
  printed=$work/printed.log
fi
if [ -s "$printed" ]; then
  fail "an ordinary start printed $(wc -l <"$printed") lines"
fi
echo "an ordinary start: nothing printed"

start_and_end QT_LOGGING_RULES=qt.webenginecontext.info=true
grep -q '^qt\.webenginecontext:' "$work/app.log" ||
  fail "QT_LOGGING_RULES=qt.webenginecontext.info=true brought no account of the engine's context"
grep -q 'Init Parameters:' "$work/app.log" ||
  fail "the engine's account lacks its init parameters"
echo "with QT_LOGGING_RULES: the engine's account of its context is printed"
