#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End-to-end run of the real program under a virtual X display: start a copy of it in
# a temporary folder, wait for its first preview file, type a line, kill the preview
# pane's renderer process and type on at once (through the X test extension, to
# whatever holds the focus), press the copy button and compare the preview file and
# the clipboard byte for byte with what the renderer gives for the same text; save a
# screenshot of the window.
#   e2e.sh TINTORA TINTORA_RENDER ARTIFACT_DIR
set -euo pipefail

exe=$1
render=$2
artifacts=$3
mkdir -p "$artifacts"

test_name=e2e
# shellcheck source=../../tests/support/xvfb.sh
source "$(dirname "$0")/../../tests/support/xvfb.sh"
start_xvfb

# The program, copied so that its preview file lands in the temporary folder.
cp "$exe" "$work/tintora"
(cd "$work" && QTWEBENGINE_DISABLE_SANDBOX=1 exec ./tintora >"$work/app.log" 2>&1) &
app_pid=$!
preview="$work/tintora.htm"
wait_for 600 test -s "$preview" || fail "no preview file after 60 s"

# The first output is the sample text's.
printf 'Tintora\r\nTest\r\n' | "$render" --html "$work/sample.htm" >/dev/null
cmp -s "$preview" "$work/sample.htm" || fail "the first preview file is not the sample's markup"
# Each channel steps on its own: the sample's second character is #B4D6B4, pale green
# towards green (stepping the colour as one number would give a magenta, #C509B4).
grep -q 'color: #B4D6B4;">i<' "$preview" || fail "the sample does not fade from pale green towards green"

wid=$(xdotool search --sync --onlyvisible --name '^Tintora$' | head -n1)
[ -n "$wid" ] || fail "no window named Tintora"
xdotool windowfocus --sync "$wid" || true
sleep 1

# Replace the text with one typed line and its Enter.
line='Hello <forum> & [world] 123'
replace_text_with_line "$wid" "$line"
printf '%s\r\n' "$line" | "$render" --html "$work/expected.htm" >"$work/expected.txt"
wait_for 200 cmp -s "$preview" "$work/expected.htm" || fail "the preview file does not follow the typed text"

# The browser engine's renderer processes: the children of the program's zygote
# processes (they keep the zygote's command line).
renderers() {
  local zygote
  for zygote in $(pgrep -P "$app_pid" || true); do
    pgrep -P "$zygote" || true
  done
}
wait_for 200 test -n "$(renderers)" || fail "the preview pane has no renderer process"
killed=$(renderers)
# shellcheck disable=SC2086
kill -KILL $killed
# Typed on at once, without naming a window: every key goes where the focus is, which
# must still be the text box.
more='and on, 456'
xdotool type --delay 30 "$more"
printf '%s\r\n%s' "$line" "$more" | "$render" --html "$work/expected.htm" >"$work/expected.txt"
wait_for 200 cmp -s "$preview" "$work/expected.htm" ||
  fail "keys typed after the pane's renderer was killed are missing from the preview file"
# The pane comes back in a new renderer by itself.
new_renderer() { [ -n "$(renderers)" ] && [ "$(renderers)" != "$killed" ]; }
wait_for 200 new_renderer || fail "the preview pane did not start a new renderer"

# Press the copy button (client 600,368, 33 x 17) and read the clipboard.
xdotool mousemove --window "$wid" 616 376 click 1
expect_clipboard "$work/expected.txt"
echo "e2e: clipboard matches the renderer ($(wc -c <"$work/expected.txt") bytes)"

# Let the pane finish loading, then keep a picture of the window.
sleep 2
import -window "$wid" "$artifacts/tintora-window.png"
import -window root "$artifacts/tintora-screen.png"
echo "e2e: screenshot $artifacts/tintora-window.png"
kill -0 "$app_pid" || fail "the program is no longer running"
