#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End-to-end scenarios of the real program under a virtual X display, one scenario a
# run: each starts a copy of the program in a temporary folder, waits for its first
# preview file, types through the X test extension as a keyboard does (to whatever holds
# the focus) and compares the preview file and the clipboard byte for byte with what the
# renderer gives for the same text; each leaves a screenshot of the window.
#   sample            the first preview file is the sample text's, stepped channel by
#                     channel (pale green towards green, not through magenta)
#   typed_line        a line typed over the text, with its Enter, is the preview
#   renderer_killed   keys typed right after the preview pane's renderer is killed reach
#                     the text, and the pane starts a new renderer by itself
#   copy_button       the copy button puts the renderer's forum code on the clipboard
#   keyboard_path     Chinese, an emoji, a joiner and markup characters typed three times
#                     in a row on keycodes xdotool maps for one keystroke each
#   long_text         the same typed at the end of a long pasted text (busy at every key)
#   code_box          the forum code box takes no typing, cutting, pasting or deleting
#   selection         Ctrl+A in the text box makes the X11 selection
#   e2e.sh SCENARIO TINTORA TINTORA_RENDER ARTIFACT_DIR
set -euo pipefail

scenario=$1
exe=$2
render=$3
artifacts=$4
mkdir -p "$artifacts"

test_name=e2e_$scenario
# shellcheck source=../../tests/support/xvfb.sh
source "$(dirname "$0")/../../tests/support/xvfb.sh"
start_xvfb
start_tintora
wid=$(tintora_window) || fail "no window named Tintora"
timeout 20 xdotool windowfocus --sync "$wid" || true
sleep 1

# render_to NAME TEXT: the renderer's preview (NAME.htm) and forum code (NAME.txt).
render_to() { printf '%s' "$2" | "$render" --html "$work/$1.htm" >"$work/$1.txt"; }
# shows NAME: waits up to 20 s for the preview file to be NAME.htm.
shows() { wait_for 200 cmp -s "$preview" "$work/$1.htm"; }
# Clicks into the text box and puts the caret at its end.
into_text_box() {
  xdotool mousemove --window "$wid" 300 60 click 1
  xdotool key --clearmodifiers ctrl+End
}
# Presses the copy button (client 600,368, 33 x 17).
press_copy() { xdotool mousemove --window "$wid" 616 376 click 1; }

line='Hello <forum> & [world] 123'
typed_line() {
  replace_text_with_line "$wid" "$line"
  render_to typed "$line"$'\r\n'
  shows typed || fail "the preview file does not follow the typed text"
}

# The preview pane's renderer processes: the children of the program's zygote processes
# (they keep the zygote's command line).
renderers() {
  local zygote
  for zygote in $(pgrep -P "$app_pid" || true); do
    pgrep -P "$zygote" || true
  done
}

# Typing as a keyboard does: xdotool types a character the keymap lacks on a spare
# keycode that it maps to the character for that keystroke alone and maps back a few
# milliseconds later, usually before the busy program (it renders anew at every key)
# reads the key: the window reads such a key with the mapping of its time.
keyboard_line=$'x <b>&[i] yH\u00e9 \u4e2d\u6587 <b>&[i] x\U0001F600y a\u200db'

case $scenario in
sample)
  render_to sample $'Tintora\r\nTest\r\n'
  cmp -s "$preview" "$work/sample.htm" || fail "the first preview file is not the sample's markup"
  # The second character is #B4D6B4; stepping the colour as one number would give #C509B4.
  grep -q 'color: #B4D6B4;">i<' "$preview" || fail "the sample does not fade from pale green towards green"
  ;;
typed_line)
  typed_line
  ;;
renderer_killed)
  typed_line
  wait_for 200 test -n "$(renderers)" || fail "the preview pane has no renderer process"
  killed=$(renderers)
  # shellcheck disable=SC2086
  kill -KILL $killed
  more='and on, 456'
  xdotool type --delay 30 "$more"
  render_to more "$line"$'\r\n'"$more"
  shows more || fail "keys typed after the pane's renderer was killed are missing from the preview file"
  new_renderer() { [ -n "$(renderers)" ] && [ "$(renderers)" != "$killed" ]; }
  wait_for 200 new_renderer || fail "the preview pane did not start a new renderer"
  ;;
copy_button)
  typed_line
  press_copy
  expect_clipboard "$work/typed.txt"
  echo "$test_name: the clipboard holds the renderer's forum code ($(wc -c <"$work/typed.txt") bytes)"
  ;;
keyboard_path)
  into_text_box
  render_to keyboard "$keyboard_line"
  for round in 1 2 3; do
    xdotool key --clearmodifiers ctrl+a
    xdotool type "$keyboard_line"
    shows keyboard || fail "round $round: the preview is not the typed line's"
  done
  ;;
long_text)
  long=$(for i in $(seq 250); do printf '\u6e10\u53d8 text %d, ' "$i"; done)
  printf '%s' "$long" | xclip -selection clipboard
  into_text_box
  xdotool key --clearmodifiers ctrl+a ctrl+v ctrl+End
  xdotool type "$keyboard_line"
  render_to long "$long$keyboard_line"
  if ! shows long; then
    # Where the preview parts from the renderer's, for the log.
    cmp "$preview" "$work/long.htm" >&2 || true
    tail -c 600 "$preview" >&2 || true
    echo >&2
    fail "typed at the end of a long text, the preview is not the renderer's"
  fi
  ;;
code_box)
  typed_line
  xdotool mousemove --window "$wid" 300 440 click 1
  xdotool type "zz"
  xdotool key --clearmodifiers BackSpace ctrl+x ctrl+v Delete
  press_copy
  expect_clipboard "$work/typed.txt"
  ;;
selection)
  into_text_box
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 30 "$line"
  render_to selected "$line"
  shows selected || fail "the preview file does not follow the typed text"
  xdotool key --clearmodifiers ctrl+a
  printf '%s' "$line" >"$work/all.txt"
  primary_is_all() {
    xclip -selection primary -o >"$work/primary.txt" 2>/dev/null && cmp -s "$work/primary.txt" "$work/all.txt"
  }
  wait_for 100 primary_is_all || fail "Ctrl+A did not become the X11 selection"
  ;;
*)
  fail "no scenario named $scenario"
  ;;
esac

# Let the pane finish loading, then keep a picture of the window.
sleep 2
import -window "$wid" "$artifacts/$scenario-window.png"
kill -0 "$app_pid" || fail "the program is no longer running"
echo "$test_name: passed; screenshot $artifacts/$scenario-window.png"
