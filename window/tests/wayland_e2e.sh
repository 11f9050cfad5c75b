#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End-to-end run of the real program in a Wayland session: sway (headless, no XWayland)
# as an unprivileged user, with an X display present as well, as a desktop session with
# XWayland has one, and nothing set for Qt: the window must come up natively on Wayland.
# A keyboard and a pointer stay on the seat as on a desktop. Checks: the window is the
# design's fixed size and stays so when the compositor resizes it; typing through the
# virtual keyboard protocol (ASCII, é, Chinese, an emoji, a line break) gives the
# renderer's preview file; the copy button puts the renderer's forum code on the
# Wayland clipboard byte for byte (CR LF); a swatch opens the colour dialog, which
# cancels and confirms; the maker's link, when xdg-open fails, shows an error box; the
# compositor's close ends the program with status 0; the
# program says nothing about X11 matters (the keyboard map history, xcb) or Qt's
# platform. Leaves screenshots in ARTIFACT_DIR.
#   wayland_e2e.sh TINTORA TINTORA_RENDER ARTIFACT_DIR
set -euo pipefail

exe=$1
render=$2
artifacts=$3
mkdir -p "$artifacts"

test_name=wayland_e2e
support=$(dirname "$0")/../../tests/support
# shellcheck source=../../tests/support/xvfb.sh
source "$support/xvfb.sh"
# shellcheck source=../../tests/support/sway.sh
source "$support/sway.sh"
failure_screenshot() { screenshot "$1"; }

start_xvfb
start_sway
attach_keyboard
attach_pointer

# The program, copied where the user may read and run it but not write: its preview
# file goes to the user's runtime folder.
mkdir -m 755 "$work/bin"
install -m 755 "$exe" "$work/bin/tintora"
# The desktop's opener, found first on the PATH: it notes the address and fails as
# xdg-open does when no browser takes it.
mkdir -m 755 "$work/opener"
: >"$work/opened" && chmod 666 "$work/opened"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>%s\nexit 3\n' "$work/opened" >"$work/opener/xdg-open"
chmod 755 "$work/opener/xdg-open"
sanitizer_env=()
for v in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
  if [ -n "${!v:-}" ]; then sanitizer_env+=("$v=${!v}"); fi
done
# Qt 6.4's Wayland plugin leaves its seat's objects to the end of the process, and with
# them the clipboard's and the selection's data, which the program and Qt allocated: no
# rule by library can tell those apart from a leak of the program's own, so the leak
# check is off here (window_e2e_copy_button checks the same copy on X11 with it on).
if [ -n "${ASAN_OPTIONS:-}" ]; then sanitizer_env+=("ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0"); fi
"${as_user[@]}" env -i LANG=C.UTF-8 PATH="$work/opener:/usr/bin:/bin" HOME=/nonexistent "${sanitizer_env[@]}" \
  XDG_RUNTIME_DIR="$runtime" XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY="$WAYLAND_DISPLAY" \
  DISPLAY="$DISPLAY" QTWEBENGINE_DISABLE_SANDBOX=1 "$work/bin/tintora" >"$work/app.log" 2>&1 &
app_pid=$!

preview=$runtime/tintora/tintora.htm
wait_for 600 test -s "$preview" || fail "no preview file after 60 s"
render_to() { # render_to NAME TEXT [OPTION ...]: NAME.htm (preview) and NAME.txt (forum code)
  local name=$1 text=$2
  shift 2
  printf '%s' "$text" | LANG=C.UTF-8 "$render" "$@" --html "$work/$name.htm" >"$work/$name.txt"
}
render_to sample $'Tintora\r\nTest\r\n'
cmp -s "$preview" "$work/sample.htm" || fail "the first preview file is not the sample's markup"

# The window: a native Wayland one (xdg-shell, since sway runs no XWayland) of the
# program's application id. Its size is the design's client area; a window of fixed
# size floats in sway, which places it: a Wayland client cannot place its window.
window() { sway_windows | awk -v pid="$app_pid" '$1 == pid && $NF == "Tintora"'; }
has_window() { [ -n "$(window)" ]; }
wait_for 300 has_window || {
  sway_windows >&2
  fail "no window of the program in the Wayland session"
}
read -r _ kind app_id shell x y width height focus _ <<<"$(window)"
echo "wayland_e2e: $kind $app_id ($shell) at $x,$y, ${width}x$height, $focus"
if [ "$shell" != xdg_shell ] || [ "$app_id" != org.example.tintora ]; then
  fail "the window is $shell, $app_id"
fi
[ "${width}x$height" = 675x554 ] || fail "the window is ${width}x$height, not 675x554"
[ "$kind" = floating_con ] || fail "sway tiles the window: it did not ask for a fixed size"
grep -qE 'libqwayland|libQt6WaylandClient' "/proc/$app_pid/maps" || fail "Qt's Wayland plugin is not loaded"
! grep -q libqxcb "/proc/$app_pid/maps" || fail "Qt's X11 plugin is loaded"
focused() { [ "$(window | awk '{print $9}')" = focused ]; }
wait_for 100 focused || fail "the window has no keyboard focus"

# Typing through the virtual keyboard: two lines, one with markup characters, é,
# Chinese, an emoji and a joiner.
first='Hello <forum> & [world] 123'
second=$'H\u00e9 \u4e2d\u6587 <b>&[i] x\U0001F600y a\u200db'
type_keys -M ctrl a -m ctrl
type_keys "$first"
type_keys -k Return
type_keys "$second"
render_to typed "$first"$'\r\n'"$second"
wait_for 200 cmp -s "$preview" "$work/typed.htm" || fail "the preview file is not the typed text's"
echo "wayland_e2e: typed text matches the renderer's preview"

# The copy button (client 600,368, 33 x 17), then the clipboard as a Wayland client
# reads it.
click $((x + 616)) $((y + 376))
clipboard_is() { wayland_env wl-paste --no-newline >"$work/clipboard.txt" 2>/dev/null && cmp -s "$work/clipboard.txt" "$1"; }
if ! wait_for 100 clipboard_is "$work/typed.txt"; then
  od -c "$work/clipboard.txt" | head -5 >&2
  fail "the clipboard is not the renderer's forum code"
fi
grep -q $'\r$' "$work/clipboard.txt" || fail "the clipboard has no CR LF"
echo "wayland_e2e: clipboard matches the renderer ($(wc -c <"$work/typed.txt") bytes, CR LF)"
screenshot "$artifacts/wayland-window.png" "$x" "$y" 675 554

# The colour dialog of the start swatch (client 120,178, 65 x 65): a right click opens
# it and Escape cancels; a left click opens it, Alt+R and Alt+G set red 255 and green 0
# of the pale green C0DCC0, Return confirms. Keys go to a dialog once the compositor has
# given it the keyboard.
# The program's windows other than its main one (675 x 554): dialogs and boxes, which may
# carry the main window's title too.
dialog() { sway_windows | awk -v pid="$app_pid" '$1 == pid && !($7 == 675 && $8 == 554)'; }
has_dialog() { dialog | grep -q ' focused '; }
no_dialog() { [ -z "$(dialog)" ]; }
click $((x + 150)) $((y + 210)) 273
wait_for 100 has_dialog || fail "a right click on the swatch opened no colour dialog"
echo "wayland_e2e: colour dialog: $(dialog | cut -d' ' -f2-)"
type_keys -k Escape
wait_for 100 no_dialog || fail "Escape did not close the colour dialog"
sleep 0.5
cmp -s "$preview" "$work/typed.htm" || fail "a cancelled colour dialog changed the preview"
click $((x + 150)) $((y + 210))
wait_for 100 has_dialog || fail "a left click on the swatch opened no colour dialog"
screenshot "$artifacts/wayland-colour-dialog.png"
# wtype's keyboard brings its own keymap, which the compositor hands on with the first key:
# a modifier sent before it may reach the program under the old keymap and be dropped with
# it, so a Shift of its own goes first.
type_keys -k Shift_L -M alt r -m alt 255 -M alt g -m alt 0
type_keys -k Return
wait_for 100 no_dialog || fail "Return did not close the colour dialog"
render_to recoloured "$first"$'\r\n'"$second" --from '#FF00C0' --to '#008000'
wait_for 200 cmp -s "$preview" "$work/recoloured.htm" || fail "the confirmed colour is not in the preview"
echo "wayland_e2e: the colour dialog cancels and confirms"

# The maker's link (client 579,533, 48 x 13): the opener fails, an error box says so and
# gives the address; Return closes it.
click $((x + 600)) $((y + 539))
wait_for 100 has_dialog || fail "a failed opening of the maker's page showed no error box"
[ "$(cat "$work/opened")" = https://tintora.example.org/ ] || fail "xdg-open was given: $(cat "$work/opened")"
sleep 0.5
screenshot "$artifacts/wayland-link-error.png"
echo "wayland_e2e: error box: $(dialog | cut -d' ' -f2-)"
type_keys -k Return
wait_for 100 no_dialog || fail "Return did not close the error box"

# Resized by the compositor, the window keeps its size.
wayland_env swaymsg "[pid=$app_pid title=^Tintora\$] resize set 900 700" >/dev/null
sleep 0.5
read -r _ _ _ _ _ _ width height _ <<<"$(window)"
[ "${width}x$height" = 675x554 ] || fail "resized by the compositor, the window drew ${width}x$height"

# The compositor's close ends the program, with status 0.
wayland_env swaymsg "[pid=$app_pid] kill" >/dev/null
exited() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for 200 exited || fail "the program did not end when its window was closed"
rc=0
wait "$app_pid" || rc=$?
app_pid=""
[ "$rc" -eq 0 ] || fail "the program ended with status $rc"

# Nothing about X11 matters (the keyboard map history) or Qt's platform in the log.
if grep -iE 'keymap|keyboard map|xkb|xcb|record|qt\.qpa|wayland' "$work/app.log" >&2; then
  fail "the program printed the lines above"
fi
echo "wayland_e2e: closed, status 0; screenshots in $artifacts"
