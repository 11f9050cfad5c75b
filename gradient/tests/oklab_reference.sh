#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The OKLab blend against an independent colour library (culori, from npm).
#   oklab_reference.sh OKLAB_MIX NPM_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/../../tests/support/npm-tools.sh" "$2"
# A module finds its packages in the node_modules beside it.
cp "$here/oklab_reference.mjs" "$2/"
exec node "$2/oklab_reference.mjs" "$1"
