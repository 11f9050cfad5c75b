#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks every C++ source's formatting against .clang-format (a dry run: any change it would
# make is an error) and runs clang-tidy (.clang-tidy, warnings as errors) over the sources of
# every product folder, with the compile commands of a configured build.
#   scripts/lint.sh [BUILD_DIR]     (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}

# The folders that make up the two programs; their tests are formatted but not linted.
product=(gradient memo forms desktop x11 pane preview render window)

sources() { find "$@" -name build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sort; }

mapfile -t all < <(sources "${product[@]}" tests bench fuzz dist 2>/dev/null)
echo "lint: clang-format over ${#all[@]} files"
clang-format --dry-run --Werror "${all[@]}"

# The T prefix names the design's own classes and the form library's controls (forms/, the
# pane's TWebBrowser, the window's TForm1) and the design's TColor; no other type takes it.
if grep -nE '^\s*(class|struct|enum( class)?|using) T[A-Z][A-Za-z0-9]*\b' \
     $(sources gradient memo desktop x11 preview render) | grep -v '^gradient/TColor\.h:'; then
  echo "lint: a type above takes the T prefix of the design's classes" >&2
  exit 1
fi

if [ ! -f "$build/compile_commands.json" ]; then
  echo "lint: $build/compile_commands.json is missing (cmake --preset dev first)" >&2
  exit 1
fi
mapfile -t units < <(sources "${product[@]}" 2>/dev/null | grep '\.cpp$' | grep -v '/tests/')
echo "lint: clang-tidy over ${#units[@]} files"
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "${units[@]}" >"$build/clang-tidy.log" 2>&1 || {
  grep -E 'warning:|error:' "$build/clang-tidy.log" >&2 || tail -n 40 "$build/clang-tidy.log" >&2
  echo "lint: clang-tidy found the above (whole log: $build/clang-tidy.log)" >&2
  exit 1
}
echo "lint: clean"
