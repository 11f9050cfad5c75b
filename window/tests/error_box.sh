#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The error box at start, on a display without a window manager, which stacks windows
# only in the order they are mapped: the real program starts as a user who may write
# neither beside it nor in a folder of the user's own, so its first regeneration shows
# the box about the preview file. The box must belong to the main window (transient for
# the main window's current native window) and lie above it, also when Qt maps the main
# window anew after the box is open (it does when the browser pane first draws through
# OpenGL). That is timing, so the program is started ten times; the first start's
# screen is kept as error-box-1.png.
#   error_box.sh TINTORA ARTIFACT_DIR
set -euo pipefail

exe=$1
artifacts=$2
mkdir -p "$artifacts"

test_name=error_box
# shellcheck source=../../tests/support/xvfb.sh
source "$(dirname "$0")/../../tests/support/xvfb.sh"
start_xvfb

# The program's folder refuses the user: root's for nobody, or made read-only.
unprivileged_user
chmod 755 "$work"
mkdir "$work/bin"
cp "$exe" "$work/bin/tintora"
[ "$(id -u)" -eq 0 ] || chmod 555 "$work/bin"
if "${as_user[@]}" sh -c "touch '$work/bin/probe'" 2>/dev/null; then
  fail "$user can write to the program's folder; the test needs one it cannot"
fi
sanitizer_env=()
for v in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
  if [ -n "${!v:-}" ]; then sanitizer_env+=("$v=${!v}"); fi
done

# The program's visible windows, "id width height" each.
windows() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true); do
    xwininfo -id "$w" 2>/dev/null | awk -v w="$w" '/Width:/ { width = $2 } /Height:/ { height = $2 }
      END { if (width) print w, width, height }'
  done
}
# Whether the main window (675 x 554) and one other window, the box, are shown. The list
# is read once into a variable: piped into `grep -q`, which leaves at the first match,
# a window listed after the main one met a closed pipe and failed the whole pipeline.
box_shown() {
  local shown
  shown=$(windows)
  [ "$(wc -l <<<"$shown")" -eq 2 ] && grep -q ' 675 554$' <<<"$shown"
}
# Whether the windows stayed the same native windows for 2 s.
settled() {
  local before
  before=$(windows | sort)
  sleep 2
  [ "$(windows | sort)" = "$before" ]
}

for start in 1 2 3 4 5 6 7 8 9 10; do
  "${as_user[@]}" env -i "${sanitizer_env[@]}" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" \
    HOME=/nonexistent XDG_CACHE_HOME=/dev/null LANG=C.UTF-8 QTWEBENGINE_DISABLE_SANDBOX=1 \
    LD_PRELOAD="$(gl_driver_preload)" "$work/bin/tintora" >"$work/app.log" 2>&1 &
  app_pid=$!
  if ! wait_for 600 box_shown; then
    echo "windows of the program (id width height):" >&2
    windows >&2
    xwininfo -root -tree >&2 || true
    fail "start $start: no error box beside the main window after 60 s"
  fi
  wait_for 15 settled || fail "start $start: the program's windows kept changing for 30 s"
  main=$(windows | awk '$2 == 675 && $3 == 554 { print $1 }')
  box=$(windows | awk '$2 != 675 || $3 != 554 { print $1 }')
  main_hex=$(printf '0x%x' "$main")
  box_hex=$(printf '0x%x' "$box")
  # xwininfo lists the root's children from the top down.
  order=$(xwininfo -root -children | awk '$1 ~ /^0x/ { print $1 }')
  above=$(grep -n -x -e "$main_hex" -e "$box_hex" <<<"$order" | head -n1 | cut -d: -f2)
  [ "$start" -ne 1 ] || import -window root "$artifacts/error-box-1.png"
  [ "$above" = "$box_hex" ] || fail "start $start: the error box $box_hex lies under the main window $main_hex"
  transient=$(xprop -id "$box" WM_TRANSIENT_FOR | awk '{ print $NF }')
  [ "$transient" = "$main_hex" ] ||
    fail "start $start: the error box is transient for '$transient', not for the main window $main_hex"
  # SIGTERM ends the program by its ordinary path, also with the box open.
  kill -TERM "$app_pid"
  wait_for 300 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "start $start: SIGTERM did not end the program"
  status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 0 ] || fail "start $start: after SIGTERM the program exited with status $status"
done
echo "error_box: in 10 starts the error box lay above the main window, transient for it"
