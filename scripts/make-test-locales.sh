#!/usr/bin/env bash
# Generates the legacy locale the codec tests switch to (zh_CN.GBK), if missing.
set -euo pipefail
if locale -a 2>/dev/null | grep -qi '^zh_CN\.gbk$'; then exit 0; fi
if command -v localedef >/dev/null && [ -d /usr/share/i18n/locales ]; then
  localedef -i zh_CN -f GBK zh_CN.GBK || echo "make-test-locales: could not build zh_CN.GBK; its test will skip"
fi
