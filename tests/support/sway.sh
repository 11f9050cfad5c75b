# SPDX-License-Identifier: MIT
# What shell tests that run a program under a real Wayland compositor share: sway with
# its headless backend (no screen, no input device), started as an unprivileged user,
# since sway refuses to run as root (nobody when the test runs as root, else the caller),
# with a runtime folder of that user's own. Source it after tests/support/xvfb.sh (which
# gives `$work`, `fail` and `wait_for`, and ends the processes in `cleanup_pids` at exit).
#   start_sway          starts sway on a 1024 x 768 output; exports XDG_RUNTIME_DIR,
#                       WAYLAND_DISPLAY and SWAYSOCK; sets `runtime` and `as_user` (the
#                       command prefix that runs a command as the user, empty when
#                       that is the caller)
#   attach_keyboard     keeps a virtual keyboard on the seat, as a desktop has one; the
#                       keys of each `wtype` come through a keyboard of its own, and
#                       without one that stays, a program loses its keyboard between them
#   attach_pointer      keeps a virtual pointer on the seat (tests/support/wl_pointer.py)
#   click X Y [BUTTON]  clicks at a position of the output with that pointer
#   type_keys ARGS...   runs wtype ARGS as the user
#   sway_windows        prints one line per window: pid, "con" or "floating_con", app
#                       id, shell, the client's top-left on the output, its width and
#                       height (what the program drew), focused or not, and its title
#   screenshot FILE [X Y W H]
#                       a PNG of the output, or of that rectangle, taken with grim

sway_support_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

start_sway() {
  chmod 755 "$work"
  runtime=$work/runtime
  mkdir -m 0700 "$runtime"
  unprivileged_user
  [ "$(id -u)" -ne 0 ] || chown nobody:nogroup "$runtime"
  cat >"$work/sway.conf" <<'EOF'
output HEADLESS-1 resolution 1024x768 position 0 0
xwayland disable
EOF
  chmod 644 "$work/sway.conf"
  "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME=/nonexistent XDG_RUNTIME_DIR="$runtime" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
  cleanup_pids+=($!)
  sway_socket() {
    local s
    for s in "$runtime"/wayland-*; do
      if [ -S "$s" ]; then
        basename "$s"
        return 0
      fi
    done
    return 1
  }
  sway_ready() { sway_socket >/dev/null && compgen -G "$runtime/sway-ipc.*.sock" >/dev/null; }
  if ! wait_for 100 sway_ready; then
    tail -n 20 "$work/sway.log" >&2
    fail "sway did not start"
  fi
  export XDG_RUNTIME_DIR=$runtime
  WAYLAND_DISPLAY=$(sway_socket)
  SWAYSOCK=$(compgen -G "$runtime/sway-ipc.*.sock" | head -n1)
  export WAYLAND_DISPLAY SWAYSOCK
  session_env=(XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$WAYLAND_DISPLAY" SWAYSOCK="$SWAYSOCK")
  echo "$test_name: sway on $WAYLAND_DISPLAY as $("${as_user[@]}" id -un)"
}

# Runs a Wayland client as the user, in the session.
wayland_env() { "${as_user[@]}" env "${session_env[@]}" "$@"; }

type_keys() { wayland_env wtype "$@"; }

attach_keyboard() {
  # Started directly (not through a function) so that $! is wtype itself.
  "${as_user[@]}" env "${session_env[@]}" wtype -s 3600000 &
  cleanup_pids+=($!)
  keyboard_attached() { wayland_env swaymsg -t get_seats | grep -q '"type": "keyboard"'; }
  wait_for 50 keyboard_attached || fail "no keyboard on the seat"
}

attach_pointer() {
  coproc pointer {
    exec "${as_user[@]}" env "${session_env[@]}" python3 "$sway_support_dir/wl_pointer.py" 1024 768 2>&1
  }
  cleanup_pids+=("$pointer_PID")
  local reply
  read -r -t 10 reply <&"${pointer[0]}" || true
  [ "$reply" = ready ] || fail "no pointer on the seat: $reply"
}

click() {
  local reply
  echo "click $*" >&"${pointer[1]}"
  read -r -t 10 reply <&"${pointer[0]}" || true
  [ "$reply" = ok ] || fail "the pointer did not click at $*: $reply"
}

sway_windows() {
  wayland_env swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("pid"):
        rect, inner, geometry = node["rect"], node["window_rect"], node["geometry"]
        print(node["pid"], node["type"], node.get("app_id"), node.get("shell"),
              rect["x"] + inner["x"], rect["y"] + inner["y"], geometry["width"],
              geometry["height"], "focused" if node["focused"] else "-", node["name"])
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
}

screenshot() {
  local file=$1
  shift
  if [ $# -eq 4 ]; then
    wayland_env grim -g "$1,$2 $3x$4" - >"$file"
  else
    wayland_env grim - >"$file"
  fi
}
