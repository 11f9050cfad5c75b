#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Generates the locales the tests switch to, if missing: zh_CN.GBK (the legacy charset of
# the codec tests and of a program folder named in GBK), zh_CN.UTF-8 (the Chinese desktop
# the installed window runs in), and locales whose charsets the browser engine does not
# know (the window's preview in GEORGIAN-PS, KOI8-T, ARMSCII-8, EUC-TW and PT154).
set -euo pipefail
have() { locale -a 2>/dev/null | grep -qix "$1"; }
build_locale() {
  local input=$1 charset=$2 name=$3
  if command -v localedef >/dev/null && [ -d /usr/share/i18n/locales ]; then
    localedef -i "$input" -f "$charset" "$name" ||
      echo "make-test-locales: could not build $name; tests that use it are skipped or run in C"
  fi
}
have 'zh_CN\.gbk' || build_locale zh_CN GBK zh_CN.GBK
have 'zh_CN\.utf8' || build_locale zh_CN UTF-8 zh_CN.UTF-8
have 'ka_GE\.georgianps' || build_locale ka_GE GEORGIAN-PS ka_GE.GEORGIAN-PS
have 'tg_TJ\.koi8t' || build_locale tg_TJ KOI8-T tg_TJ.KOI8-T
have 'hy_AM\.armscii8' || build_locale hy_AM ARMSCII-8 hy_AM.ARMSCII-8
have 'zh_TW\.euctw' || build_locale zh_TW EUC-TW zh_TW.EUC-TW
have 'kk_KZ\.pt154' || build_locale kk_KZ PT154 kk_KZ.PT154
