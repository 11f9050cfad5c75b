#!/usr/bin/env bash
# Sets everything up, builds the tool and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

exe=build/release/window/tintora
if [ ! -x "$exe" ]; then
  echo "run: the window is not built yet ($exe missing)." >&2
  exit 1
fi
exec "$exe"
