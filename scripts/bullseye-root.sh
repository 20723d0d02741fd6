#!/usr/bin/env bash
# Makes a Debian 11 (bullseye, glibc 2.31) root with debootstrap's minbase
# variant from the Debian archive the machine's apt sources name, outside the
# clone, and prints its folder on its last line. Two kinds:
#   build  the system the portable Linux program is compiled in and linked
#          against (its compiler, C library and the display and sound
#          systems' headers), so that it runs on glibc 2.31 and later;
#   test   minbase with only a GL driver, the X11 client library and a sound
#          client added: the bare system the portable program must play on.
# Each root is keyed by its package list and reused (a change to the list
# makes it anew; DEMO_ROOTS_REFRESH=1 makes it anew anyway); their folder is $DEMO_ROOTS_CACHE, by default /var/cache/hero-of-fools. Needs root
# (debootstrap, chroot) and the packages in DEMO_RELEASE_PACKAGES.
#   scripts/bullseye-root.sh build|test
set -euo pipefail
say() { echo "bullseye-root: $*" >&2; }
die() { say "error: $*"; exit 1; }

kind=${1:-}
case $kind in
  build)
    packages=(g++ make pkg-config libc6-dev linux-libc-dev
              libx11-dev libxext-dev libxcursor-dev libxi-dev libxrandr-dev libxinerama-dev libxss-dev
              libxxf86vm-dev libxfixes-dev libxkbcommon-dev libwayland-dev libwayland-egl-backend-dev
              wayland-protocols libegl-dev libgl-dev libgles-dev libglu1-mesa-dev libdrm-dev libgbm-dev
              libpulse-dev libasound2-dev) ;;
  test)
    packages=(libgl1 libgl1-mesa-dri libx11-6 libpulse0) ;;
  *) echo "Usage: scripts/bullseye-root.sh build|test" >&2; exit 2 ;;
esac
[ "$(id -u)" -eq 0 ] || die "needs root (debootstrap and chroot)"
command -v debootstrap >/dev/null || die "debootstrap is missing (scripts/packages.sh lists the release's packages)"

root=${DEMO_ROOTS_CACHE:-/var/cache/hero-of-fools}
mkdir -p "$root"
exec 8>"$root/.bullseye.lock"
flock 8

# The archive the machine's apt sources name for its own release serves
# bullseye too.
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/debian-sources.sh"
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
mirror=$(debian_release_uris "$codename" | tr ' ' '\n' | grep -v '^$' | head -n 1)
[ -n "$mirror" ] || die "no apt source for the $codename suite was found"

relative_links() {
  local link target
  find "$1" -xdev -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
    target=$(readlink "$link")
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$1$target")" "$link"
  done
}

base=$root/bullseye-base
dir=$root/bullseye-$kind-$(echo "${packages[*]}" | sha256sum | cut -c1-16)
if [ "${DEMO_ROOTS_REFRESH:-0}" = 1 ]; then rm -rf "$base" "$dir"; fi
if [ -f "$dir/.complete" ]; then
  say "reusing $dir"
  echo "$dir"
  exit 0
fi

start=$SECONDS
if [ ! -f "$base/.complete" ]; then
  say "debootstrap --variant=minbase bullseye into $base"
  rm -rf "$base"
  debootstrap --variant=minbase bullseye "$base" "$mirror" >"$root/bullseye-base.log" 2>&1 ||
    { tail -n 30 "$root/bullseye-base.log" >&2; die "debootstrap failed (log: $root/bullseye-base.log)"; }
  touch "$base/.complete"
fi

rm -rf "$dir" "$dir.tmp"
cp -a "$base" "$dir.tmp"
rm -f "$dir.tmp/.complete"
# apt inside the root: no daemons started, no questions, no recommends.
printf '#!/bin/sh\nexit 101\n' >"$dir.tmp/usr/sbin/policy-rc.d"
chmod 755 "$dir.tmp/usr/sbin/policy-rc.d"
mount -t proc proc "$dir.tmp/proc"
trap 'umount "$dir.tmp/proc" 2>/dev/null || true' EXIT
cp /etc/resolv.conf "$dir.tmp/etc/resolv.conf" 2>/dev/null || true
if ! { chroot "$dir.tmp" apt-get update -qq &&
       DEBIAN_FRONTEND=noninteractive chroot "$dir.tmp" apt-get install -y -qq --no-install-recommends \
         "${packages[@]}" && chroot "$dir.tmp" apt-get clean; } >"$root/bullseye-$kind.log" 2>&1; then
  tail -n 30 "$root/bullseye-$kind.log" >&2
  die "installing into the $kind root failed (log: $root/bullseye-$kind.log)"
fi
umount "$dir.tmp/proc"
trap - EXIT
# Links naming absolute paths would lead out of the root where a compiler
# uses it as its --sysroot: made relative.
relative_links "$dir.tmp"
mv "$dir.tmp" "$dir"
touch "$dir/.complete"
say "made $dir in $((SECONDS - start)) s"
echo "$dir"
