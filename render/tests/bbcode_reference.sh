#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tintora-render's merged and fitted forum code read by a real BBCode parser (from npm).
#   bbcode_reference.sh TINTORA_RENDER NPM_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/../../tests/support/npm-tools.sh" "$2"
# A module finds its packages in the node_modules beside it.
cp "$here/bbcode_reference.mjs" "$2/"
exec node "$2/bbcode_reference.mjs" "$1"
