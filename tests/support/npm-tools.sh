#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the npm packages of tests/support/npm (pinned by its package-lock.json) into
# DIR/node_modules, once per version of the lock file; tests that compare with an
# independent implementation call it first. Tests running at the same time wait for one
# another. Needs node and npm (scripts/install-deps.sh --test) and the npm registry.
#   npm-tools.sh DIR
set -euo pipefail
dir=${1:?usage: npm-tools.sh DIR}
here=$(cd "$(dirname "$0")/npm" && pwd)
mkdir -p "$dir"
exec 9>"$dir/.lock"
flock 9
if ! cmp -s "$here/package-lock.json" "$dir/installed-lock.json"; then
  cp "$here/package.json" "$here/package-lock.json" "$dir/"
  npm ci --prefix "$dir" --no-audit --no-fund --loglevel=error >&2
  cp "$here/package-lock.json" "$dir/installed-lock.json"
fi
