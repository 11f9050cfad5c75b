#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Generates the locales the tests switch to, if missing: zh_CN.GBK (the legacy charset of
# the codec tests) and zh_CN.UTF-8 (the Chinese desktop the installed window runs in).
set -euo pipefail
have() { locale -a 2>/dev/null | grep -qix "$1"; }
build_locale() {
  local name=$1 charset=$2
  if command -v localedef >/dev/null && [ -d /usr/share/i18n/locales ]; then
    localedef -i zh_CN -f "$charset" "$name" || echo "make-test-locales: could not build $name; tests that use it run in C"
  fi
}
have 'zh_CN\.gbk' || build_locale zh_CN.GBK GBK
have 'zh_CN\.utf8' || build_locale zh_CN.UTF-8 UTF-8
