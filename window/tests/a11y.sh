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

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "a11y: $*" >&2
  [ -f "$work/app.log" ] && tail -n 20 "$work/app.log" >&2
  exit 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for ((i = 0; i < 100; i++)); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
echo "a11y: Xvfb on $DISPLAY, session bus $DBUS_SESSION_BUS_ADDRESS"

# The program, copied so that its preview file lands in the temporary folder, with
# its accessibility bridge on whether or not a screen reader asked for it.
cp "$exe" "$work/tintora"
(cd "$work" && QTWEBENGINE_DISABLE_SANDBOX=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  QT_QPA_PLATFORM=xcb exec ./tintora >"$work/app.log" 2>&1) &
app_pid=$!
for ((i = 0; i < 600; i++)); do
  [ -s "$work/tintora.htm" ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
  sleep 0.1
done
[ -s "$work/tintora.htm" ] || fail "no first output after 60 s"

printf 'Tintora\r\nTest\r\n' | "$render" >"$work/forum-start.txt"
printf 'Tintora\r\nTest\r\nZ' | "$render" >"$work/forum-typed.txt"
type_z() {
  wid=$(xdotool search --onlyvisible --name '^Tintora$' | head -n1)
  xdotool windowfocus --sync "$wid" || true
  xdotool key --window "$wid" --clearmodifiers ctrl+End
  xdotool type --window "$wid" Z
}
export -f type_z
# The system's Python: python3-pyatspi installs there, whatever python3 the PATH finds.
/usr/bin/python3 "$here/a11y_tree.py" "$work/forum-start.txt" "$work/forum-typed.txt" "type_z" ||
  fail "the accessibility tree is not as it should be"
