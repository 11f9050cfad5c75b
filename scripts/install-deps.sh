#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the system packages Tintora needs on Debian 12.
#   install-deps.sh          what building and running the two programs need (scripts/run.sh)
#   install-deps.sh --test   that, and what the tests, sanitizers, fuzzing, benchmarks and
#                            the package need (scripts/test.sh)
# Packages already present are skipped; apt is only touched when something is missing.
set -euo pipefail

packages=(
  # toolchain; help2man writes tintora-render's man page from its --help
  build-essential cmake ninja-build pkg-config help2man
  # the window: Qt 6 widgets and the browser engine; Qt's Wayland platform, which Qt
  # takes in a Wayland session (X11 elsewhere)
  qt6-base-dev qt6-webengine-dev libgl-dev qt6-wayland
  # the X display's keyboard mapping changes, recorded by the window on connections of
  # its own, and the keysyms' characters
  libxcb-record0-dev libx11-dev libxkbcommon-dev
  # the window's font (a Tahoma with the design's metrics), a font for its Chinese
  # captions, and Qt's own texts (dialogs, menus) in the user's language
  fonts-wine fonts-wqy-microhei qt6-translations-l10n
)

if [ "${1:-}" = "--test" ]; then
  packages+=(
    # the sanitizer and fuzz builds (clang), formatting and lint
    clang libclang-rt-14-dev clang-tidy clang-format
    # tests and benchmarks; the locales the tests switch to
    libgtest-dev libgmock-dev libbenchmark-dev locales time
    # end-to-end tests and screenshots under a virtual display; Noto, the face fontconfig
    # offers in Tahoma's place in a Latin locale
    xvfb xauth xdotool xclip x11-utils imagemagick procps fonts-noto-core
    # the Wayland end-to-end test: a compositor with a headless backend, typing through
    # the virtual keyboard protocol, the Wayland clipboard, screenshots; python3 runs the
    # test's virtual pointer
    sway wtype wl-clipboard grim python3
    # ImageMagick hands SVG files to rsvg-convert (the install test draws the scalable icon)
    librsvg2-bin
    # the installed program and the Debian package: validators, dpkg-shlibdeps, lintian
    desktop-file-utils appstream dpkg-dev file lintian man-db
    # the accessibility test: a private D-Bus session, the AT-SPI bus and its reader
    dbus dbus-daemon at-spi2-core python3-pyatspi gir1.2-atspi-2.0
    # the input method test: ibus with its pinyin engine and candidate window; a colour
    # emoji font, so the memo tests shape emoji sequences as a desktop does
    ibus ibus-libpinyin fonts-noto-color-emoji
    # tests that compare with independent implementations from npm (a colour library, a
    # BBCode parser), installed by tests/support/npm-tools.sh
    nodejs npm
  )
elif [ -n "${1:-}" ]; then
  echo "usage: install-deps.sh [--test]" >&2
  exit 2
fi

missing=()
for p in "${packages[@]}"; do
  # A node.js package from elsewhere may bring its own npm, which Debian's would conflict with.
  if [ "$p" = npm ] && command -v npm >/dev/null; then continue; fi
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
