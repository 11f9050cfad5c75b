#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The input method's candidate window opens at the caret, as a user of a pinyin input
# method sees it: under a virtual X display, on a private D-Bus session, start ibus
# with its pinyin engine and the real program with QT_IM_MODULE=ibus, and at three
# places of the caret (the start of the third row; 16 committed characters further
# right; four rows down) type pinyin through the X test extension, find where ibus
# opens its candidate window and compare with where the caret is drawn in a
# screenshot: the window's top left at the caret's foot and at the composition's cursor
# (at least once: see check_at).
# A screenshot of a failure goes to ARTIFACT_DIR when given.
#   ime.sh TINTORA [ARTIFACT_DIR]
set -euo pipefail

exe=$1
here=$(cd "$(dirname "$0")" && pwd)

# A session bus of its own, so the test neither needs nor touches a desktop's.
if [ -z "${TINTORA_IME_INSIDE:-}" ]; then
  exec env TINTORA_IME_INSIDE=1 dbus-run-session -- bash "$0" "$@"
fi

test_name=ime
artifacts=${2:-}
[ -z "$artifacts" ] || mkdir -p "$artifacts"
# shellcheck source=../../tests/support/xvfb.sh
source "$(dirname "$0")/../../tests/support/xvfb.sh"
start_xvfb
# ibus and its engine keep their settings in a home of the test's own, removed once
# they have ended (the engine writes its files as it ends).
ime_home=$(mktemp -d)
export HOME=$ime_home XDG_CONFIG_HOME=$ime_home/.config XDG_CACHE_HOME=$ime_home/.cache
mkdir -p "$XDG_CONFIG_HOME"
ibus-daemon --xim --replace --daemonize --panel=/usr/libexec/ibus-ui-gtk3 >"$work/ibus.log" 2>&1
ibus_up() { ibus engine >/dev/null 2>&1; }
wait_for 200 ibus_up || fail "ibus did not start"
ibus_down() {
  ibus exit 2>/dev/null || true
  for ((i = 0; i < 50; i++)); do
    rm -rf "$ime_home" 2>/dev/null && return 0
    sleep 0.1
  done
}
trap 'ibus_down; tintora_test_cleanup' EXIT

start_tintora QT_IM_MODULE=ibus QT_QPA_PLATFORM=xcb
wid=$(tintora_window) || fail "no window named Tintora"
sleep 1
timeout 20 xdotool windowfocus --sync "$wid" || true
# The text box's area on the screen: the form places it 112, 9 from the window's top
# left, and the window stays where it opened.
box=$(xdotool getwindowgeometry --shell "$wid" | awk -F= '$1 == "X" { x = $2 } $1 == "Y" { y = $2 }
  END { print x + 112, y + 9 }')
read -r box_x box_y <<<"$box"
# A click into the box below its text gives it the focus and the caret at the end.
xdotool mousemove "$((box_x + 200))" "$((box_y + 100))" click 1
sleep 0.5
# The pinyin engine for the focused box.
# (ibus may report a failure while it sets the engine: what it reports after counts)
pinyin_on() {
  ibus engine libpinyin >/dev/null 2>&1 || true
  [ "$(ibus engine 2>/dev/null)" = libpinyin ]
}
wait_for 100 pinyin_on || fail "ibus did not take its pinyin engine"
xdotool key --clearmodifiers ctrl+End

# The visible ibus candidate window's geometry, "x y" (nothing while none is shown).
candidates() {
  local w
  for w in $(xdotool search --onlyvisible --class ibus-ui-gtk3 2>/dev/null); do
    xdotool getwindowgeometry --shell "$w" | awk -F= '
      $1 == "X" { x = $2 } $1 == "Y" { y = $2 } $1 == "WIDTH" { w = $2 }
      END { if (w > 50) print x, y }'
  done | head -n1
}
candidates_shown() { [ -n "$(candidates)" ]; }
candidates_gone() { [ -z "$(candidates)" ]; }

# Where the text box draws the caret, "x top bottom": what differs between two
# screenshots of its area while the caret blinks.
caret_drawn() {
  import -window root -crop "480x140+$box_x+$box_y" -depth 8 "$work/before.ppm"
  for ((i = 0; i < 40; i++)); do
    sleep 0.1
    import -window root -crop "480x140+$box_x+$box_y" -depth 8 "$work/shot.ppm"
    /usr/bin/python3 "$here/ime_screen.py" "$work/shot.ppm" "$box_x" "$box_y" caret \
      "$work/before.ppm" && return 0
  done
  return 1
}

# Finds the caret, types pinyin, waits for the candidate window, and compares its
# place with where the composition is drawn: its top at the caret's foot, its left edge
# at the composition's cursor (the end of its underline, drawn from the caret). ibus's
# candidate panel places its window only as it lays the window out, at the cursor place
# it heard of last; a later report moves it only at its next layout. When the panel is
# quicker than the program's report of the composition's cursor, the window stays where
# the caret was as the composition began, which is right too; it then covers the
# composition's underline, and the caret, drawn at the composition's cursor, shows where
# the composition ends. The composition is then cancelled. Prints the candidate
# window's "x y" and where it stands, "cursor" or "caret".
check_at() {
  local what=$1 at caret end place
  caret=$(caret_drawn) || fail "$what: no caret drawn"
  read -r kx ktop kbottom <<<"$caret"
  xdotool type --delay 80 ni
  at_x() {
    at=$(candidates)
    [ -n "$at" ] || return 1
    read -r cx cy <<<"$at"
    ((cx >= $1 - 3 && cx <= $1 + 3 && cy >= kbottom - 3 && cy <= kbottom + 3))
  }
  # The program draws the composition in its own time (on a busy machine later than the
  # input method shows its window).
  composition_drawn() {
    import -window root -crop "480x140+$box_x+$box_y" -depth 8 "$work/shot.ppm" &&
      /usr/bin/python3 "$here/ime_screen.py" "$work/shot.ppm" "$box_x" "$box_y" underline \
        "$kx" "$ktop" "$((kbottom + 3))" >"$work/end"
  }
  drawn_or_covered() { composition_drawn || at_x "$kx"; }
  wait_for 100 drawn_or_covered || fail "$what: no composition drawn at the caret ($kx,$ktop)"
  if composition_drawn; then
    end=$(cat "$work/end")
  else
    after_composition() {
      caret=$(caret_drawn) || return 1
      read -r end _ <<<"$caret"
      ((end > kx + 5))
    }
    wait_for 20 after_composition || fail "$what: composing from $kx, no caret drawn after it"
  fi
  if wait_for 100 at_x "$end"; then
    place=cursor
  elif at_x "$kx"; then
    place=caret
  else
    [ -n "$at" ] || fail "$what: no candidate window"
    fail "$what: the candidate window is at $cx,$cy, the composition's cursor at $end,$kbottom"
  fi
  echo "ime: $what: caret drawn at x $kx, y $ktop-$kbottom; composition to x $end;" \
    "candidate window at $cx,$cy (at the $place)" >&2
  xdotool key Escape
  wait_for 30 candidates_gone || true
  sleep 0.3
  echo "$cx $cy $place"
}

first=$(check_at "at the start of the third row")
# 16 characters committed on the row: "nihao" and Space commits 你好.
for ((i = 0; i < 8; i++)); do
  xdotool type --delay 60 nihao
  sleep 0.3
  xdotool key space
  sleep 0.3
done
right=$(check_at "16 characters on")
xdotool key Return Return Return Return
sleep 1
down=$(check_at "four rows down")
read -r x1 y1 place1 <<<"$first"
read -r x2 _ place2 <<<"$right"
read -r _ y3 place3 <<<"$down"
# The panel can only have heard of the composition's cursor from the program.
[[ "$place1 $place2 $place3" == *cursor* ]] ||
  fail "the candidate window never stood at the composition's cursor"
((x2 > x1 + 100)) || fail "the candidate window did not follow the caret to the right ($x1 to $x2)"
((y3 > y1 + 40)) || fail "the candidate window did not follow the caret down ($y1 to $y3)"
echo "ime: the candidate window followed the caret"
