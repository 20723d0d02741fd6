#!/usr/bin/env bash
# The release archive's tests, run after scripts/release (as root: the
# Debian 11 system is entered with chroot):
#   - the archive itself: its listing, the .nfo and file_id.diz, the sizes
#     (check_archive.py);
#   - reproducible: a second archive, made by scripts/release from another
#     folder, is byte for byte the first (diffoscope says why when not);
#   - the page file from the disk in headless Chromium (page_file.mjs) and
#     in Firefox under Xvfb (page_firefox.mjs);
#   - the portable Linux program in a bare Debian 11 system
#     (bullseye_show.sh);
#   - the Windows program from the archive under Wine, as the Windows build's
#     whole-program tests play it (tests/windows/whole_wine.sh: played to its
#     end by itself, and ended by Escape).
# Usage: tests/release/run.sh ARCHIVE SECOND_ARCHIVE WORK_DIR
# Prints each suite's results and 'N passed, N failed' for all; exits
# non-zero when anything failed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
[ $# -eq 3 ] || { echo "usage: tests/release/run.sh ARCHIVE SECOND_ARCHIVE WORK_DIR" >&2; exit 2; }
archive=$(readlink -f "$1")
again=$(readlink -f "$2")
work=$3
mkdir -p "$work"
work=$(cd "$work" && pwd)
version=$(cd "$top" && dpkg-parsechangelog -S Version)

passed=0
failed=0
tally() { # a suite's log: its closing 'N passed, N failed', or one failure
  local line
  line=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$1" | tail -n 1)
  if [ -z "$line" ]; then failed=$((failed + 1)); return; fi
  passed=$((passed + $(echo "$line" | cut -d' ' -f1)))
  failed=$((failed + $(echo "$line" | cut -d' ' -f3)))
}
one() { # name, status
  if [ "$2" -eq 0 ]; then echo "ok   $1"; passed=$((passed + 1)); else echo "FAIL $1"; failed=$((failed + 1)); fi
}

echo "-- the archive"
python3 "$here/check_archive.py" "$archive" "$top" "$version" 2>&1 | tee "$work/archive.log"
tally "$work/archive.log"

echo "-- reproducible"
if cmp -s "$archive" "$again"; then
  one "the archive made again from another folder is the same bytes ($(sha256sum <"$archive" | cut -c1-16))" 0
else
  one "the archive made again from another folder is the same bytes (diffoscope: $work/diffoscope.txt)" 1
  diffoscope --text "$work/diffoscope.txt" "$archive" "$again" >/dev/null 2>&1
  head -n 40 "$work/diffoscope.txt"
fi

rm -rf "$work/unpacked"
mkdir -p "$work/unpacked"
(cd "$work/unpacked" && unzip -q "$archive") || one "the archive unpacks" 1
folder=$work/unpacked/hero-of-fools-$version

echo "-- the page file from the disk, in headless Chromium"
NODE_PATH=/usr/share/nodejs node --no-experimental-fetch --experimental-websocket "$here/page_file.mjs" \
  --page "$folder/hero-of-fools.html" --top "$top" --work "$work/page" 2>&1 | tee "$work/page.log"
tally "$work/page.log"

echo "-- the page file from the disk, in Firefox"
xvfb-run -a -s "-screen 0 1280x720x24" env NODE_PATH=/usr/share/nodejs node --no-experimental-fetch \
  --experimental-websocket "$here/page_firefox.mjs" --page "$folder/hero-of-fools.html" 2>&1 | tee "$work/firefox.log"
tally "$work/firefox.log"

echo "-- the Linux program in Debian 11"
"$here/bullseye_show.sh" "$folder/linux" 2>&1 | tee "$work/linux.log"
tally "$work/linux.log"

echo "-- the Windows program under Wine"
for mode in play escape; do
  "$top/tests/windows/whole_wine.sh" "$mode" "$top/tests/windows/wine_run.sh" "$work/wine" \
    "$folder/windows/demo.exe" >"$work/wine-$mode.log" 2>&1
  status=$?
  tail -n 3 "$work/wine-$mode.log" | sed 's/^/  /'
  one "demo.exe from the archive under Wine: $mode" $status
done
WINEPREFIX="$work/wine" wineserver -k 2>/dev/null

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
