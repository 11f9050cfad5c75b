#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command on Qt's X11 platform under a virtual X display of its own (Xvfb picks
# a free display number itself), and ends the display afterwards.
#   under-xvfb.sh COMMAND [ARG ...]
set -euo pipefail

test_name=under-xvfb
# shellcheck source=../../tests/support/xvfb.sh
source "$(dirname "$0")/../../tests/support/xvfb.sh"
start_xvfb
export QT_QPA_PLATFORM=xcb QTWEBENGINE_DISABLE_SANDBOX=1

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
