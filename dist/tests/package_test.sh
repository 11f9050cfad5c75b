#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package of a release build and checks it: its files (both programs
# stripped, desktop entry, metainfo, icons, man pages, copyright, changelog, nothing
# else), its dependencies (computed from the binaries by dpkg-shlibdeps, and Qt's Wayland
# platform) and recommendations (fonts, translations, xdg-open), the program inside it
# working, and lintian (when installed) with no error or warning.
#   package_test.sh BUILD_DIR
set -euo pipefail

build=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "package_test: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/out/tintora_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single tintora_*.deb"
deb=${debs[0]}
echo "package_test: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# ---- control fields -------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tintora ] || fail "Package: $(field Package)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6webenginecore6 \
  libqt6webenginewidgets6; do
  grep -Eq "(^|, )${lib//+/\\+} \(>= [^)]+\)" <<<"$depends" || fail "Depends lacks a versioned $lib: $depends"
done
# Qt's Wayland platform is a plugin, which dpkg-shlibdeps does not see: named by hand.
grep -Eq "(^|, )qt6-wayland($|,| )" <<<"$depends" || fail "Depends lacks qt6-wayland: $depends"
recommends=$(field Recommends)
for p in fonts-wine qt6-translations-l10n fonts-wqy-microhei xdg-utils; do
  grep -Eq "(^|[ ,|])$p($|[ ,|])" <<<"$recommends" || fail "Recommends lacks $p: $recommends"
done
echo "package_test: Depends: $depends"
echo "package_test: Recommends: $recommends"

# ---- contents -------------------------------------------------------------------------
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort >"$work/contents"
cat >"$work/expected" <<'EOF'
-rw-r--r-- root/root ./usr/share/applications/org.example.tintora.desktop
-rw-r--r-- root/root ./usr/share/doc/tintora/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/tintora/copyright
-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/org.example.tintora.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/org.example.tintora.svg
-rw-r--r-- root/root ./usr/share/man/man1/tintora-render.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/tintora.1.gz
-rw-r--r-- root/root ./usr/share/metainfo/org.example.tintora.metainfo.xml
-rwxr-xr-x root/root ./usr/bin/tintora
-rwxr-xr-x root/root ./usr/bin/tintora-render
EOF
sort -o "$work/expected" "$work/expected"
diff "$work/expected" "$work/contents" || fail "the package's files are not the expected ones"

dpkg-deb -x "$deb" "$work/root"
cmp -s "$work/root/usr/share/doc/tintora/copyright" "$source_dir/LICENSE" || fail "copyright is not LICENSE"
for exe in tintora tintora-render; do
  file "$work/root/usr/bin/$exe" | grep -q ', stripped' || fail "$exe is not stripped"
done
out=$(printf '%s' AB | "$work/root/usr/bin/tintora-render" --from '#FF0000' --to '#0000FF')
[ -n "$out" ] && [[ "$out" == "[color=#FF0000]A[/color]"* ]] || fail "the packaged tintora-render printed: $out"
echo "package_test: contents as expected; the packaged tintora-render runs"

# ---- lintian --------------------------------------------------------------------------
if command -v lintian >/dev/null; then
  rc=0
  lintian --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1 || rc=$?
  grep -v 'running with root privileges' "$work/lintian.txt" || true
  [ "$rc" -eq 0 ] || fail "lintian reports errors or warnings"
  echo "package_test: lintian: no error or warning"
else
  echo "package_test: lintian is not installed; skipped"
fi
