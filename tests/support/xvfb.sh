# SPDX-License-Identifier: MIT
# What the shell tests that run a program under a virtual X display share. Source it
# after setting `test_name` (the prefix of every message) and, optionally,
# `artifacts` (a folder for a screenshot when the test fails). It makes a temporary
# folder `$work`, and at exit ends the program in `$app_pid`, the display and the
# processes in `cleanup_pids`, and removes `$work`.
#   fail MESSAGE        says what went wrong (with the program's log, $work/app.log,
#                       and a screenshot: of the X display, or what the test's own
#                       `failure_screenshot FILE` takes), then ends the test
#   wait_for TENTHS CMD waits up to TENTHS tenths of a second for CMD to succeed
#   descendants PID     the process IDs of PID's children, theirs, and so on (a program's
#                       browser engine processes)
#   start_xvfb          starts Xvfb on a display it picks itself and exports DISPLAY (and
#                       clears WAYLAND_DISPLAY: Qt takes a Wayland display first)
#   new_xvfb            starts one more Xvfb the same way; its display name in $xvfb_display
#   gl_driver_preload   the LD_PRELOAD a program under test runs with (see the function)
#   unprivileged_user   sets `as_user`, the words before a command that run it as a user
#                       whom permissions stop (nobody when the test runs as root, else
#                       none: the caller), and `user`, that user's name
#   start_tintora [VAR=VALUE ...] [-- ARG ...]
#                       copies the program under test, $exe, into $work, where its preview
#                       file `$preview` lands, and starts it there through env with the
#                       words before -- (env's options first, then variables) and the
#                       browser's sandbox off, with the arguments after --; its output goes
#                       to $work/app.log, its process id to `app_pid`. Waits up to 60 s for
#                       the first preview file; fails when the program ends before it
#   tintora_window      prints the id of the program's visible window named Tintora once it
#                       has kept that id for 2 s, waiting up to 60 s; fails when there is none
#   replace_text_with_line WINDOW LINE
#                       in the window's focused edit box: selects all, types LINE and
#                       an Enter

work=$(mktemp -d)
xvfb_pids=()
app_pid=""
cleanup_pids=()
tintora_test_cleanup() {
  # A program a test stopped (SIGSTOP) ends only once it runs again.
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    kill -CONT "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  local pid
  for pid in "${cleanup_pids[@]}" "${xvfb_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap tintora_test_cleanup EXIT

fail() {
  echo "$test_name: $*" >&2
  if [ -s "$work/app.log" ]; then tail -n 40 "$work/app.log" | sed 's/^/  app: /' >&2; fi
  if [ -n "${artifacts:-}" ] && declare -F failure_screenshot >/dev/null; then
    failure_screenshot "$artifacts/$test_name-failure.png" 2>/dev/null || true
  elif [ -n "${DISPLAY:-}" ] && [ -n "${artifacts:-}" ]; then
    import -window root "$artifacts/$test_name-failure.png" 2>/dev/null || true
  fi
  exit 1
}

wait_for() {
  local tenths=$1
  shift
  for ((i = 0; i < tenths; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# Waits up to 10 s for the clipboard to hold exactly the bytes of the file expected (the
# program under test answers the copy in its own time, slower under a sanitizer or load);
# fails saying what it held otherwise.
expect_clipboard() {
  local expected=$1 got=$work/clipboard.txt
  clipboard_is_expected() { xclip -selection clipboard -o >"$got" 2>/dev/null && cmp -s "$got" "$expected"; }
  wait_for 100 clipboard_is_expected && return 0
  [ -s "$got" ] || fail "nothing on the clipboard"
  od -c "$got" | head -5 >&2
  fail "the clipboard is not the renderer's forum code"
}

descendants() {
  local child
  for child in $(pgrep -P "$1" || true); do
    echo "$child"
    descendants "$child"
  done
}

start_tintora() {
  local words=() i
  while (($#)) && [ "$1" != -- ]; do
    words+=("$1")
    shift
  done
  if (($#)); then shift; fi
  cp "$exe" "$work/tintora"
  preview=$work/tintora.htm
  rm -f "$preview"
  (cd "$work" && exec env "${words[@]}" QTWEBENGINE_DISABLE_SANDBOX=1 ./tintora "$@" >"$work/app.log" 2>&1) &
  app_pid=$!
  for ((i = 0; i < 600; i++)); do
    [ -s "$preview" ] && return 0
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended before its first preview file"
    sleep 0.1
  done
  fail "no preview file after 60 s"
}

tintora_window() {
  local wid seen="" steady=0 i
  # xdotool ends with an X error when a window it looks at goes meanwhile (the program
  # makes and drops windows while it starts): it is asked again. Qt makes the window's
  # native window anew when the browser pane first draws through OpenGL, so an id counts
  # once it has stayed the same for 2 s.
  for ((i = 0; i < 600; i++)); do
    wid=$(xdotool search --onlyvisible --name '^Tintora$' 2>/dev/null | head -n1) || true
    if [ -n "$wid" ] && [ "$wid" = "$seen" ]; then
      if ((++steady >= 20)); then
        echo "$wid"
        return 0
      fi
    else
      seen=$wid
      steady=0
    fi
    sleep 0.1
  done
  return 1
}

new_xvfb() {
  local n=${#xvfb_pids[@]}
  # -noreset: by default the server starts anew when its last client leaves, and a
  # program that connects while it does is refused ("could not connect to display").
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display$n" 2>"$work/xvfb$n.log" &
  xvfb_pids+=($!)
  if ! wait_for 100 test -s "$work/display$n"; then
    cat "$work/xvfb$n.log" >&2
    fail "Xvfb did not start"
  fi
  xvfb_display=":$(head -n1 "$work/display$n")"
}

start_xvfb() {
  new_xvfb
  export DISPLAY=$xvfb_display
  unset WAYLAND_DISPLAY
  echo "$test_name: Xvfb on $DISPLAY"
}

replace_text_with_line() {
  xdotool key --window "$1" --clearmodifiers ctrl+a
  xdotool type --window "$1" --delay 30 "$2"
  xdotool key --window "$1" Return
}

# The LD_PRELOAD for a program under test: in the sanitizer build it adds the software GL
# driver, to keep it mapped to the end (the GL library unloads it at exit, before the leak
# check runs, and the driver's own allocations would then show as leaks from an unknown
# module that no suppression can name).
gl_driver_preload() {
  local preload="" driver
  if [ -n "${ASAN_OPTIONS:-}" ]; then
    for driver in /usr/lib/*/dri/swrast_dri.so; do
      [ -e "$driver" ] && preload="$driver"
    done
  fi
  if [ -n "$preload" ]; then echo "${LD_PRELOAD:+$LD_PRELOAD:}$preload"; else echo "${LD_PRELOAD:-}"; fi
}

unprivileged_user() {
  if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    user=nobody
  else
    as_user=()
    user=$(id -un)
  fi
}
