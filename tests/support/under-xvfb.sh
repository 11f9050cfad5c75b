#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command on Qt's X11 platform under a virtual X display of its own (Xvfb picks
# a free display number itself), and ends the display afterwards.
#   under-xvfb.sh COMMAND [ARG ...]
set -euo pipefail

test_name=under-xvfb
# shellcheck source=xvfb.sh
source "$(dirname "$0")/xvfb.sh"
start_xvfb
export QT_QPA_PLATFORM=xcb QTWEBENGINE_DISABLE_SANDBOX=1

LD_PRELOAD=$(gl_driver_preload) "$@"
