#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix and checks what a user gets: the files in
# their places, a desktop entry and metainfo that validate, the icon drawn from the
# window's own, man pages without warnings. Then runs the installed window under Xvfb as
# an unprivileged user who cannot write to the prefix (nobody, when run as root), with the
# browser sandbox on, in a Chinese locale: the preview file lands in the user's runtime
# folder, no error box opens, the copy button gives the forum code of the installed
# tintora-render, and the colour dialog speaks Chinese. Leaves screenshots in ARTIFACTS.
#   install_test.sh BUILD_DIR ARTIFACTS
set -euo pipefail

build=$1
artifacts=$2
app_id=org.example.tintora
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$artifacts"

test_name=install_test
# shellcheck source=../../tests/support/xvfb.sh
source "$source_dir/tests/support/xvfb.sh"
chmod 755 "$work"

# ---- the files ----------------------------------------------------------------------
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install failed"; }
for f in bin/tintora bin/tintora-render \
  share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
  share/icons/hicolor/32x32/apps/$app_id.png share/icons/hicolor/scalable/apps/$app_id.svg \
  share/man/man1/tintora.1.gz share/man/man1/tintora-render.1.gz share/doc/tintora/copyright; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
cmp -s "$prefix/share/doc/tintora/copyright" "$source_dir/LICENSE" || fail "copyright is not the licence"
echo "install_test: installed into $prefix"

desktop=$prefix/share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate: $desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" ||
  fail "appstreamcli validate: metainfo"
grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry does not name the icon $app_id"
grep -qx "Exec=tintora" "$desktop" || fail "the desktop entry does not start tintora"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
  "$prefix/share/metainfo/$app_id.metainfo.xml" || fail "the metainfo does not launch $app_id.desktop"

# The icons are the window's own picture, pixel for pixel, at 32 x 32.
png=$prefix/share/icons/hicolor/32x32/apps/$app_id.png
[ "$(identify -format '%wx%h' "$png")" = 32x32 ] || fail "the 32x32 icon is $(identify -format '%wx%h' "$png")"
diff_png=$(compare -metric AE "$source_dir/window/MAINICON.xpm" "$png" null: 2>&1) || true
[ "$diff_png" = 0 ] || fail "the PNG icon differs from the window's icon in $diff_png pixels"
convert -background none "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg" "png32:$work/svg32.png"
diff_svg=$(compare -metric AE "$png" "$work/svg32.png" null: 2>&1) || true
[ "$diff_svg" = 0 ] || fail "the SVG icon drawn at 32x32 differs from the PNG in $diff_svg pixels"
convert -background none -density 768 "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg" \
  -resize 256x256 "$artifacts/icon-256.png"

for page in tintora tintora-render; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page $page.1: $warnings"
done
echo "install_test: desktop entry, metainfo, icons and man pages check out"

# ---- the installed window, as a user without write access to the prefix ----------------
unprivileged_user
if [ "$(id -u)" -ne 0 ]; then
  chmod -R a-w "$prefix"
  trap 'chmod -R u+w "$prefix" 2>/dev/null; tintora_test_cleanup' EXIT
fi
if "${as_user[@]}" sh -c "touch '$prefix/bin/probe'" 2>/dev/null; then
  fail "$user can write to the installed program's folder; the test needs one it cannot"
fi

runtime=$work/runtime
mkdir -m 0700 "$runtime"
[ "$(id -u)" -ne 0 ] || chown nobody:nogroup "$runtime"

start_xvfb
echo "install_test: the window runs as $user"

# A clean environment, as a desktop session gives it: no sandbox switch, no cache folder
# that works (HOME of nobody does not exist), a runtime folder of the user's own.
sanitizer_env=()
for v in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
  if [ -n "${!v:-}" ]; then sanitizer_env+=("$v=${!v}"); fi
done
locale_env=(LANG=zh_CN.UTF-8)
"${as_user[@]}" env -i "${locale_env[@]}" "${sanitizer_env[@]}" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" \
  HOME=/nonexistent XDG_RUNTIME_DIR="$runtime" "$prefix/bin/tintora" >"$work/app.log" 2>&1 &
app_pid=$!

preview=$runtime/tintora/tintora.htm
render=$prefix/bin/tintora-render
wait_for 600 test -s "$preview" || fail "no preview file in the runtime folder after 60 s"
[ ! -e "$prefix/bin/tintora.htm" ] || fail "a preview file appeared beside the installed program"
[ "$(stat -c '%a %U' "$runtime/tintora")" = "700 $user" ] ||
  fail "the runtime folder's tintora folder is $(stat -c '%a %U' "$runtime/tintora")"
printf 'Tintora\r\nTest\r\n' | env "${locale_env[@]}" "$render" --html "$work/sample.htm" >/dev/null
cmp -s "$preview" "$work/sample.htm" || fail "the first preview file is not the sample's markup"

wid=$(tintora_window) || fail "no window named Tintora"

# The browser pane runs sandboxed: Chromium's zygote (without --no-zygote-sandbox)
# lives in user and PID namespaces of its own, and the renderers it forks are under
# seccomp filtering.
sandboxed_renderers() {
  local pid cmdline seccomp
  for pid in $(descendants "$app_pid"); do
    cmdline=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null || true)
    case "$cmdline" in *QtWebEngineProcess*) ;; *) continue ;; esac
    case "$cmdline" in *--no-sandbox* | *--no-zygote-sandbox*) continue ;; esac
    seccomp=$(awk '/^Seccomp:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    if [ "$seccomp" = 2 ] &&
      [ "$(readlink "/proc/$pid/ns/user")" != "$(readlink "/proc/$app_pid/ns/user")" ] &&
      [ "$(readlink "/proc/$pid/ns/pid")" != "$(readlink "/proc/$app_pid/ns/pid")" ]; then
      echo "$pid"
    fi
  done
}
if tr '\0' ' ' <"/proc/$app_pid/environ" | grep -q QTWEBENGINE_DISABLE_SANDBOX; then
  fail "the sandbox switch is in the program's environment"
fi
has_sandboxed_renderer() { [ -n "$(sandboxed_renderers)" ]; }
wait_for 200 has_sandboxed_renderer || true
renderers=$(sandboxed_renderers | wc -l)
if [ "$renderers" -eq 0 ]; then
  ps -o pid,ppid,user,args --forest -g "$(ps -o sid= -p "$app_pid" | tr -d ' ')" >&2 || true
  fail "no renderer of the browser pane runs sandboxed (namespaces and seccomp)"
fi
echo "install_test: $renderers renderer(s) of the pane sandboxed (own user and PID namespaces, seccomp)"

# On X11 a desktop maps the window to its entry by the window's class (on Wayland by the
# application id, the desktop file name the program sets).
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
xprop -id "$wid" WM_CLASS >"$work/xprop.txt"
grep -q "\"$wm_class\"\$" "$work/xprop.txt" ||
  fail "the window's class ($(cat "$work/xprop.txt")) is not the entry's StartupWMClass=$wm_class"

xdotool windowfocus --sync "$wid" || true
sleep 1
line='Hello <forum> & [world] 123'
replace_text_with_line "$wid" "$line"
printf '%s\r\n' "$line" | env "${locale_env[@]}" "$render" --html "$work/expected.htm" >"$work/expected.txt"
wait_for 200 cmp -s "$preview" "$work/expected.htm" || fail "the preview file does not follow the typed text"

# Press the copy button (client 600,368, 33 x 17) and read the clipboard.
xdotool mousemove --window "$wid" 616 376 click 1
expect_clipboard "$work/expected.txt"

# No error box: the display shows one window with a title, the main window.
sleep 1
for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
  [ "$w" = "$wid" ] || fail "a second window opened: \"$(xdotool getwindowname "$w")\""
done
import -window "$wid" "$artifacts/installed-window.png"

# Qt's own texts follow the locale: the colour dialog of the start swatch (120,178)
# opens with a Chinese title; Escape cancels it.
other_window() {
  local w
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    if [ "$w" != "$wid" ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}
xdotool mousemove --window "$wid" 150 210 click 1
wait_for 100 other_window >/dev/null || fail "the swatch opened no colour dialog"
dialog=$(other_window)
# xprop writes a non-ASCII title as octal escapes unless its own locale is UTF-8.
title=$(LC_ALL=C.UTF-8 xprop -id "$dialog" _NET_WM_NAME)
[ "$title" = '_NET_WM_NAME(UTF8_STRING) = "选择颜色"' ] || fail "the colour dialog's title: $title"
sleep 0.5
import -window root "$artifacts/installed-colour-dialog.png"
xdotool windowfocus "$dialog" 2>/dev/null || true
xdotool key Escape
wait_for 50 sh -c "! xdotool search --onlyvisible --name . | grep -qvx '$wid'" ||
  fail "the colour dialog did not close"
kill -0 "$app_pid" || fail "the program is no longer running"
echo "install_test: the installed window works for $user, preview file in $preview"
