#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The keyboard map history watches the display the program is connected to, whatever
# DISPLAY says: under two virtual displays, the real program runs on the second one
# (-display) while DISPLAY names the first. Characters no keymap has are typed on the
# second through a keycode remapped for one keystroke while the program is stopped, so
# that every mapping is taken back before it reads a key; the preview file must then be
# the renderer's for the typed text.
#   keymap_display.sh TINTORA TINTORA_RENDER
set -euo pipefail

exe=$1
render=$2

test_name=keymap_display
# shellcheck source=../../tests/support/xvfb.sh
source "$(dirname "$0")/../../tests/support/xvfb.sh"
start_xvfb
new_xvfb
shown=$xvfb_display
echo "$test_name: the program on $shown, DISPLAY=$DISPLAY"
# xdotool reads its arguments in the locale's charset.
export LC_ALL=C.UTF-8
on_shown() { DISPLAY=$shown "$@"; }

start_tintora -- -display "$shown"
wid=$(on_shown tintora_window) || fail "no window named Tintora on $shown"
on_shown timeout 20 xdotool windowfocus --sync "$wid" || true
on_shown xdotool mousemove --window "$wid" 300 60 click 1

# The text box holds one typed letter once the program read every key before it.
on_shown xdotool key --clearmodifiers ctrl+a
on_shown xdotool type x
printf 'x' | "$render" --html "$work/x.htm" >/dev/null
wait_for 200 cmp -s "$preview" "$work/x.htm" || fail "the typed letter is not in the preview"

line=$'H\u00e9 \u4e2d\u6587 <b>&[i] x\U0001F600y a\u200db'
printf 'x%s' "$line" | "$render" --html "$work/expected.htm" >/dev/null
kill -STOP "$app_pid"
on_shown xdotool type "$line"
kill -CONT "$app_pid"
wait_for 200 cmp -s "$preview" "$work/expected.htm" ||
  fail "characters typed on the program's display while it was stopped are missing from the preview"
echo "$test_name: the remapped characters typed on $shown arrived"
