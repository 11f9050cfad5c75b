#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a screen reader gets from the real program: under a virtual X display, on a
# private D-Bus session with the accessibility bus, start the program and read its
# accessibility tree over AT-SPI (a11y_tree.py): every control's role and name, both
# memos' texts (the forum code against the renderer's, byte for byte), and the forum
# code again after a typed character.
#   a11y.sh TINTORA TINTORA_RENDER
set -euo pipefail

exe=$1
render=$2
here=$(cd "$(dirname "$0")" && pwd)

# A session bus of its own, so the test neither needs nor touches a desktop's.
if [ -z "${TINTORA_A11Y_INSIDE:-}" ]; then
  exec env TINTORA_A11Y_INSIDE=1 dbus-run-session -- bash "$0" "$@"
fi

test_name=a11y
# shellcheck source=../../tests/support/xvfb.sh
source "$here/../../tests/support/xvfb.sh"
start_xvfb
echo "a11y: session bus $DBUS_SESSION_BUS_ADDRESS"

# The program with its accessibility bridge on whether or not a screen reader asked for it.
start_tintora QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb

printf 'Tintora\r\nTest\r\n' | "$render" >"$work/forum-start.txt"
printf 'Tintora\r\nTest\r\nZ' | "$render" >"$work/forum-typed.txt"
type_z() {
  wid=$(tintora_window)
  xdotool windowfocus --sync "$wid" || true
  xdotool key --window "$wid" --clearmodifiers ctrl+End
  xdotool type --window "$wid" Z
}
export -f type_z tintora_window
# The system's Python: python3-pyatspi installs there, whatever python3 the PATH finds.
/usr/bin/python3 "$here/a11y_tree.py" "$work/forum-start.txt" "$work/forum-typed.txt" "type_z" ||
  fail "the accessibility tree is not as it should be"
