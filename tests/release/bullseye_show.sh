#!/usr/bin/env bash
# The release's portable Linux program in a bare Debian 11 system: minbase
# with only a GL driver, the X11 client library and a sound client added
# (scripts/bullseye-root.sh test), the program's folder mounted into it
# read-only, and the test's own Xvfb and PulseAudio null sink reached through
# their sockets:
#   - ldd there finds every library it needs, and it needs none beyond glibc,
#     libGL and libX11 (SDL2 loads the display and sound systems itself);
#   - `--start=95` covers the display, plays to the show's end by itself with
#     its sound heard, and exits 0;
#   - `--record` says in one line where the capture is, exit code 1.
# Run as root (chroot, mounts). Usage: bullseye_show.sh LINUX_FOLDER
# Prints one line a check and 'N passed, N failed'.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)

if [ "${1:-}" = inner ]; then
  # Under Xvfb: the null sink, then the program in the root.
  root=$2 work=$3
  # shellcheck source=../support/whole_helpers.sh
  . "$top/tests/support/whole_helpers.sh"
  fail() { echo "FAIL $*"; exit 1; }
  trap 'stop_null_sink' EXIT
  start_null_sink "$work/runtime"
  # A socket of its own that asks the client for no cookie: the root has
  # none of the host's.
  pactl load-module module-native-protocol-unix auth-anonymous=1 socket="$work/share/pulse.sock" >/dev/null ||
    fail "no socket for the root's sound client"
  start_recording "$work/heard.wav"
  began=$(now)
  chroot "$root" /usr/bin/env -i DISPLAY="$DISPLAY" PULSE_SERVER=unix:/run/release-test/pulse.sock \
    HOME=/tmp PATH=/usr/bin:/bin /opt/hero-of-fools/hero-of-fools --start=95 >"$work/demo.out" 2>"$work/demo.err" &
  pid=$!
  win=""
  for _ in $(seq 1 600); do
    win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  geometry=""
  if [ -n "$win" ]; then
    sleep 2
    geometry=$(xdotool getwindowgeometry "$win" | tr -s ' \n' ' ')
    import -silent -window root "$work/shown.png" 2>/dev/null
  fi
  # The show ends by itself about 7 s after 95 s; a loaded machine is given
  # a long while.
  for _ in $(seq 1 1200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then kill "$pid"; echo "FAIL it did not end by itself within 120 s"; fi
  wait "$pid"
  code=$?
  took=$(elapsed "$began" "$(now)")
  stop_recording
  echo "window $geometry; exit code $code after $took s"
  sed 's/^/  stderr: /' "$work/demo.err"
  [ -n "$win" ] && echo "$geometry" | grep -q 'Position: 0,0 .*Geometry: 1280x720' &&
    [ "$(mean "$work/shown.png" 1280x720+0+0)" -ge 10 ]
  echo "covers $?"
  awk -v t="$took" 'BEGIN { exit !(t >= 5) }' && [ "$code" -eq 0 ]
  echo "ends $?"
  rms=$(heard_rms "$work/heard.wav")
  echo "heard RMS $rms"
  awk -v r="$rms" 'BEGIN { exit !(r > 0.01) }'
  echo "heard $?"
  exit 0
fi

[ $# -eq 1 ] && [ -d "$1" ] || { echo "usage: bullseye_show.sh LINUX_FOLDER" >&2; exit 2; }
linux=$(readlink -f "$1")
passed=0
failed=0
check() { # name, status, detail
  if [ "$2" -eq 0 ]; then echo "ok   $1"; passed=$((passed + 1)); else echo "FAIL $1: $3"; failed=$((failed + 1)); fi
}
root=$("$top/scripts/bullseye-root.sh" test | tail -n 1)
[ -f "$root/.complete" ] || { echo "FAIL no Debian 11 root"; echo "0 passed, 1 failed"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/bullseye_show.XXXXXX")
mkdir -p "$work/share" "$root/opt/hero-of-fools" "$root/run/release-test" "$root/tmp/.X11-unix"
mounts=()
bind() { mount --bind "$1" "$2" && mounts=("$2" "${mounts[@]}"); }
cleanup() { local m; for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || umount -l "$m"; done; }
trap cleanup EXIT
bind "$linux" "$root/opt/hero-of-fools" && mount -o remount,bind,ro "$root/opt/hero-of-fools"
bind "$work/share" "$root/run/release-test"
bind /tmp/.X11-unix "$root/tmp/.X11-unix"
bind /dev "$root/dev"
mount -t proc proc "$root/proc" && mounts=("$root/proc" "${mounts[@]}")

# The libraries it needs, as the bare system's loader finds them.
ldd_out=$(chroot "$root" /usr/bin/ldd /opt/hero-of-fools/hero-of-fools /opt/hero-of-fools/libbass.so 2>&1)
echo "$ldd_out" | sed 's/^/  /'
! echo "$ldd_out" | grep -q 'not found'
check "ldd in Debian 11 finds every library" $? "$(echo "$ldd_out" | grep 'not found' | tr -s '\t\n' ' ')"
extra=$(readelf -d "$linux/hero-of-fools" "$linux/libbass.so" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u |
        grep -v -x -E 'libc\.so\.6|libm\.so\.6|libpthread\.so\.0|libdl\.so\.2|librt\.so\.1|ld-linux-x86-64\.so\.2|libGL\.so\.1|libX11\.so\.6')
[ -z "$extra" ]
check "no library beyond glibc, libGL and libX11" $? "$(echo "$extra" | tr '\n' ' ')"
newest=$(objdump -T "$linux/hero-of-fools" "$linux/libbass.so" | grep -o 'GLIBC_[0-9.]*' | sort -uV | tail -n 1)
printf '%s\nGLIBC_2.31\n' "$newest" | sort -cV 2>/dev/null
check "no symbol newer than glibc 2.31 (newest: $newest)" $? "$newest"

chroot "$root" /usr/bin/env -i HOME=/tmp /opt/hero-of-fools/hero-of-fools --record=/tmp/show.mp4 \
  >"$work/record.out" 2>"$work/record.err"
code=$?
[ "$code" -eq 1 ] && [ "$(wc -l <"$work/record.err")" -eq 1 ] && grep -q 'installed program' "$work/record.err"
check "--record says where the capture is" $? "exit code $code: $(cat "$work/record.err")"

xvfb-run -a -s "-screen 0 1280x720x24 -ac -nolisten tcp" bash "$0" inner "$root" "$work" >"$work/inner.log" 2>&1
sed -n '/^window\|^heard RMS\|^  stderr\|^FAIL/p' "$work/inner.log" | sed 's/^/  /'
status_of() { sed -n "s/^$1 //p" "$work/inner.log" | tail -n 1; }
check "it covers the 1280x720 display" "$(status_of covers || echo 1)" "see $work"
check "it plays from 95 s to its end by itself and exits 0" "$(status_of ends || echo 1)" "see $work"
check "its sound is heard" "$(status_of heard || echo 1)" "see $work"
[ $failed -eq 0 ] && rm -rf "$work"
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
