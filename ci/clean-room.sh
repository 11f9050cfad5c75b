#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the README's two commands in a brand-new Debian 12, so that a package present only on
# this machine cannot make a test pass.
#
#   ci/clean-room.sh            clones the committed HEAD of this repository into a fresh
#                               Debian 12 root and runs scripts/run.sh, then scripts/test.sh
#
# Needs: root; debootstrap (installed with apt when missing); unshare and pivot_root
# (util-linux); tar and git.
#
# What it does, step by step (each step is logged, and a failure names its step):
#  1. bootstrap  `debootstrap --variant=minbase bookworm` from the first bookworm mirror in
#                this machine's apt sources, kept as a tarball in the cache folder
#                ($TINTORA_CLEAN_ROOM_CACHE, default /var/cache/tintora-clean-room) and reused
#                by later runs; delete the tarball to bootstrap again.
#  2. unpack     the tarball unpacked afresh into a new folder (mode 0755, so that the tests'
#                unprivileged users can read the system), with this machine's network
#                settings: its Debian apt sources, resolv.conf and the CA certificates added
#                locally (/usr/local/share/ca-certificates: a network that inspects TLS signs
#                with its own authority, and the npm registry is reached through it); the
#                repository cloned into /src/tintora.
#  3. enter      new mount and PID namespaces: /proc, /sys, a private /tmp and /dev (null, zero,
#                full, random, urandom, tty, pts, shm), the cache's apt archive folder shared so
#                that packages are downloaded once (packages themselves are never shared);
#                then pivot_root into the new root. pivot_root, not chroot: the kernel refuses
#                new user namespaces inside a chroot, and the browser sandbox test and the fault
#                tests' mount namespaces need them.
#  4. run        scripts/run.sh: installs the run dependencies and builds both programs; with no
#                display it exits 1 with its message, and both programs must exist afterwards.
#  5. test       scripts/test.sh: installs the test dependencies and runs every stage.
# The unpacked root is removed at the end unless TINTORA_CLEAN_ROOM_KEEP=1.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${TINTORA_CLEAN_ROOM_CACHE:-/var/cache/tintora-clean-room}
tarball=$cache/bookworm-minbase.tar
archives=$cache/apt-archives

step="start"
started=$SECONDS
log() { printf 'clean-room [%4ds] %s\n' "$((SECONDS - started))" "$*"; }
begin() { step=$1; log "== $1: $2"; }
trap 'rc=$?; [ "$rc" -eq 0 ] || log "FAILED in step \"$step\" (exit $rc)"' EXIT

if [ "$(id -u)" -ne 0 ]; then
  echo "clean-room: needs root (mounts, namespaces, pivot_root)" >&2
  exit 2
fi
for tool in unshare pivot_root tar git; do
  command -v "$tool" >/dev/null || { echo "clean-room: $tool is missing" >&2; exit 2; }
done

# The first mirror that carries bookworm itself, in deb822 (.sources) or one-line (.list) form.
find_mirror() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
      { uri = ""; ok = 0; deb = 0
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^URIs:/) { split($i, w, /[ \t]+/); uri = w[2] }
          if ($i ~ /^Suites:/ && $i ~ /[ \t]bookworm([ \t]|$)/) ok = 1
          if ($i ~ /^Types:/ && $i ~ /[ \t]deb([ \t]|$)/) deb = 1
        }
        if (ok && deb && uri != "") { print uri; exit } }' "$f"
  done
  { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true; } |
    awk '$1 == "deb" { u = ($2 ~ /^\[/) ? $3 : $2; s = ($2 ~ /^\[/) ? $4 : $3
                       if (s == "bookworm") print u }'
}

begin bootstrap "a minimal Debian 12 root"
mkdir -p "$cache" "$archives/partial"
if [ -f "$tarball" ]; then
  log "cached root: $tarball"
else
  if ! command -v debootstrap >/dev/null; then
    log "installing debootstrap on this machine"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap
  fi
  mirrors=$(find_mirror || true)
  mirror=${mirrors%%$'\n'*}
  [ -n "$mirror" ] || { log "no bookworm mirror in /etc/apt"; exit 1; }
  log "mirror from /etc/apt: $mirror"
  boot=$(mktemp -d "$cache/bootstrap.XXXXXX")
  debootstrap --variant=minbase --cache-dir="$archives" bookworm "$boot/root" "$mirror"
  rm -f "$boot/root/var/cache/apt/archives/"*.deb
  tar -C "$boot/root" -cf "$tarball.part" .
  mv "$tarball.part" "$tarball"
  rm -rf "$boot"
  log "root cached: $tarball ($(du -h "$tarball" | cut -f1))"
fi

begin unpack "a fresh root and a clone of the repository"
run=$(mktemp -d /var/tmp/tintora-clean-room.XXXXXX)
cleanup() { [ "${TINTORA_CLEAN_ROOM_KEEP:-0}" = 1 ] || rm -rf --one-file-system "$run"; }
trap 'rc=$?; [ "$rc" -eq 0 ] || log "FAILED in step \"$step\" (exit $rc)"; cleanup' EXIT
root=$run/root
mkdir -m 0755 "$root"
chmod 0755 "$run"
tar -C "$root" -xf "$tarball"
chmod 0755 "$root"
# Only the Debian archive's own entries: their keyring is in the new root.
rm -f "$root/etc/apt/sources.list"
for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list /etc/apt/sources.list; do
  [ -f "$f" ] || continue
  if grep -q 'debian-archive-keyring' "$f" || { ! grep -q 'Signed-By\|signed-by' "$f" && grep -q 'debian' "$f"; }; then
    cp "$f" "$root/etc/apt/${f#/etc/apt/}"
  fi
done
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The locally added authorities, as files (update-ca-certificates adds them to the system's
# list once the tests' packages bring ca-certificates) and as one bundle for node.
extra_ca=""
if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
  cat /usr/local/share/ca-certificates/*.crt >"$root/usr/local/share/ca-certificates/machine.pem"
  extra_ca=/usr/local/share/ca-certificates/machine.pem
fi
mkdir -p "$root/src"
git clone -q "$repo" "$root/src/tintora"
log "cloned $(git -C "$root/src/tintora" log -1 --format='%h %s')"

begin enter "mount and PID namespaces, pivot_root"
# Runs as PID 1 of the new PID namespace, still in the old root.
inner_host=$(cat <<'INNER'
set -euo pipefail
root=$1 archives=$2 extra_ca=$3
mount --make-rprivate /
mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys" 2>/dev/null || mount --rbind /sys "$root/sys"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
mount -t tmpfs -o mode=0755 tmpfs "$root/dev"
for n in null zero full random urandom tty; do
  touch "$root/dev/$n"
  mount --bind "/dev/$n" "$root/dev/$n"
done
mkdir "$root/dev/pts" "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
ln -s pts/ptmx "$root/dev/ptmx"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"
ln -s /proc/self/fd/1 "$root/dev/stdout"
ln -s /proc/self/fd/2 "$root/dev/stderr"
mount --bind "$archives" "$root/var/cache/apt/archives"
cd "$root"
mkdir -p .old-root
pivot_root . .old-root
cd /
umount -l /.old-root
rmdir /.old-root
exec env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  TERM=dumb TINTORA_FUZZ_SECONDS="${TINTORA_FUZZ_SECONDS:-30}" \
  ${extra_ca:+NODE_EXTRA_CA_CERTS=$extra_ca} bash /inside.sh
INNER
)

# Runs inside the new root.
cat >"$root/inside.sh" <<'INSIDE'
set -uo pipefail
started=$SECONDS
log() { printf 'clean-room [inside %4ds] %s\n' "$((SECONDS - started))" "$*"; }
cd /src/tintora
unshare --user --map-root-user true && log "new user namespaces work" ||
  { log "FAILED: no user namespaces inside the root"; exit 1; }
log "== run: scripts/run.sh (no display: expected to stop with its message)"
scripts/run.sh </dev/null 2>&1 | tee /tmp/run.out
rc=${PIPESTATUS[0]}
if [ "$rc" -ne 1 ] || ! grep -q "needs a desktop" /tmp/run.out; then
  log "FAILED in step \"run\": scripts/run.sh exited $rc without its no-display message"; exit 1
fi
for exe in build/release/window/tintora build/release/render/tintora-render; do
  [ -x "$exe" ] || { log "FAILED in step \"run\": $exe was not built"; exit 1; }
done
log "run: both programs built"
log "== test: scripts/test.sh"
if ! scripts/test.sh </dev/null; then
  log "FAILED in step \"test\": scripts/test.sh failed (its output above names the stage)"; exit 1
fi
log "test: every stage passed"
INSIDE

begin run-and-test "scripts/run.sh, then scripts/test.sh, inside the root"
unshare --mount --pid --fork --propagation private bash -c "$inner_host" inner "$root" "$archives" "$extra_ca"
step="done"
log "clean room passed"
