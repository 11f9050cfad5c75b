#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building and running need, builds the two programs (release) and starts
# the window.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target tintora tintora-render

exe=build/release/window/tintora
render=build/release/render/tintora-render

# Without a desktop the toolkit can only fail; say so instead of starting it
# (QT_QPA_PLATFORM, when set, names a platform that needs none, e.g. offscreen or vnc).
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<MSG
run: Tintora's window needs a desktop, and this session has none (neither DISPLAY
nor WAYLAND_DISPLAY is set), so the window was not started.

To render a text without a desktop, use tintora-render, built beside the window:
  printf '%s' 'Hello, forum!' | $render --from '#FF0000' --to '#0000FF'
  $render --html preview.htm text.txt > forum-code.txt
  $render --help

To see the window anyway, run it under a virtual display and take a screenshot
(xvfb and imagemagick come with scripts/install-deps.sh --test):
  xvfb-run -a -s '-screen 0 1024x768x24' sh -c '$exe & sleep 5; import -window root tintora.png; kill \$!'
(as root, the browser pane also needs QTWEBENGINE_DISABLE_SANDBOX=1 in the environment)
MSG
  exit 1
fi

if [ ! -x "$exe" ]; then
  echo "run: the window is not built yet ($exe missing)." >&2
  exit 1
fi
exec "$exe"
