#!/usr/bin/env bash
# Installs every system package Tintora needs to build, run and test on Debian 12.
# Packages already present are skipped; apt is only touched when something is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang clang-tidy clang-format
  libclang-rt-14-dev locales
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev time
  # the window: Qt 6 widgets and the browser engine
  qt6-base-dev qt6-webengine-dev libgl-dev
  # a CJK font so the captions and Chinese text render
  fonts-wqy-microhei
  # end-to-end test and screenshots under a virtual display
  xvfb xauth xdotool xclip x11-utils imagemagick
)

missing=()
for p in "${packages[@]}"; do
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
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
