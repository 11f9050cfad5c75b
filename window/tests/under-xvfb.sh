#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command on Qt's X11 platform under a virtual X display of its own (Xvfb picks
# a free display number itself), and ends the display afterwards.
#   under-xvfb.sh COMMAND [ARG ...]
set -euo pipefail

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for ((i = 0; i < 100; i++)); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  cat "$work/xvfb.log" >&2
  echo "under-xvfb: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb QTWEBENGINE_DISABLE_SANDBOX=1
echo "under-xvfb: $DISPLAY"

# In the sanitizer build, keep the software GL driver mapped to the end: the GL library
# unloads it at exit, before the leak check runs, and the driver's own allocations would
# then show as leaks from an unknown module that no suppression can name.
preload=""
if [ -n "${ASAN_OPTIONS:-}" ]; then
  for driver in /usr/lib/*/dri/swrast_dri.so; do
    [ -e "$driver" ] && preload="$driver"
  done
fi
if [ -n "$preload" ]; then
  LD_PRELOAD="${LD_PRELOAD:+$LD_PRELOAD:}$preload" "$@"
else
  "$@"
fi
