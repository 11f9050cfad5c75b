#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End-to-end run of the real program under a virtual X display: start a copy of it in
# a temporary folder, wait for its first preview file, type a line, kill the preview
# pane's renderer process and type on at once (through the X test extension, to
# whatever holds the focus), press the copy button and compare the preview file and
# the clipboard byte for byte with what the renderer gives for the same text; type as
# a keyboard does (Chinese, an emoji, a joiner, markup characters), also while busy with
# a long text, and compare again; check the forum code box ignores typing and Ctrl+A
# makes the X11 selection; save a screenshot of the window.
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

wid=$(tintora_window) || fail "no window named Tintora"
timeout 20 xdotool windowfocus --sync "$wid" || true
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

# Typing as a keyboard does: key events through the X test extension to the focused
# window, at xdotool's default pace. xdotool types a character the keymap lacks on a
# spare keycode that it maps to the character for that keystroke alone and maps back
# a few milliseconds later, usually before the busy program (it re-renders at every
# key) handles the key: the window reads such a key with the mapping of its time.
# Several times in a row, then at the end of a long text, which keeps the program busy
# longer at every key.
timeout 20 xdotool windowfocus --sync "$wid" || true
xdotool mousemove --window "$wid" 300 60 click 1
line=$'H\u00e9 \u4e2d\u6587 <b>&[i] x\U0001F600y a\u200db'
ascii='x <b>&[i] y'
type_line() { xdotool type "$ascii$line"; }
printf '%s%s' "$ascii" "$line" | "$render" --html "$work/typed.htm" >"$work/typed.txt"
for round in 1 2 3; do
  xdotool key --clearmodifiers ctrl+a
  type_line
  wait_for 200 cmp -s "$preview" "$work/typed.htm" ||
    fail "round $round: the preview is not the typed line's"
done
echo "e2e: typed through the keyboard path 3 times"

long=$(for i in $(seq 250); do printf '\u6e10\u53d8 text %d, ' "$i"; done)
printf '%s' "$long" | xclip -selection clipboard
xdotool key --clearmodifiers ctrl+a ctrl+v ctrl+End
type_line
printf '%s%s%s' "$long" "$ascii" "$line" | "$render" --html "$work/long.htm" >"$work/long.txt"
if ! wait_for 300 cmp -s "$preview" "$work/long.htm"; then
  # Where the preview parts from the renderer's, for the log.
  cmp "$preview" "$work/long.htm" >&2 || true
  tail -c 600 "$preview" >&2 || true
  echo >&2
  fail "typed at the end of a long text, the preview is not the renderer's"
fi

# The forum code box takes no typing, cutting or pasting.
xdotool mousemove --window "$wid" 300 440 click 1
xdotool type "zz"
xdotool key --clearmodifiers BackSpace ctrl+x ctrl+v Delete
xdotool mousemove --window "$wid" 616 376 click 1
expect_clipboard "$work/long.txt"
echo "e2e: typed text and the forum code box match the renderer"

# A selection made with the keyboard becomes the X11 selection.
xdotool mousemove --window "$wid" 300 60 click 1
xdotool key --clearmodifiers ctrl+a
printf '%s%s%s' "$long" "$ascii" "$line" >"$work/all.txt"
primary_is_all() { xclip -selection primary -o >"$work/primary.txt" 2>/dev/null && cmp -s "$work/primary.txt" "$work/all.txt"; }
wait_for 100 primary_is_all || fail "Ctrl+A did not become the X11 selection"

# Let the pane finish loading, then keep a picture of the window.
sleep 2
import -window "$wid" "$artifacts/tintora-window.png"
import -window root "$artifacts/tintora-screen.png"
echo "e2e: screenshot $artifacts/tintora-window.png"
kill -0 "$app_pid" || fail "the program is no longer running"
