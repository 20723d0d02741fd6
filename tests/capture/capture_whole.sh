#!/usr/bin/env bash
# The capture through the program, which loads it as a module:
#   - a small lossless capture of the whole show: exit code 0, the file and
#     its summary line (on stderr), nothing else left in the folder;
#   - the program alone in a folder, without the module: one line that says
#     so, exit code 1, no file;
#   - the program itself does not link the video libraries.
#
#   capture_whole.sh <demo>
set -uo pipefail

demo=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

if readelf -d "$demo" | grep -q 'NEEDED.*libav'; then
  fail "the program links the video libraries itself"
fi

mkdir "$work/out"
"$demo" --record="$work/out/show.mkv" --lossless --size=64x36 --fps=5 >"$work/stdout" 2>"$work/stderr"
code=$?
[ "$code" = 0 ] || { cat "$work/stderr"; fail "capture exit code $code"; }
[ -s "$work/out/show.mkv" ] || fail "no video file"
[ "$(ls "$work/out")" = show.mkv ] || fail "left in the folder: $(ls "$work/out")"
grep -q "^demo: wrote .*show.mkv: 64x36 at 5 fps, 514 frames" "$work/stderr" || fail "summary: $(cat "$work/stderr")"

mkdir "$work/alone"
cp "$demo" "$work/alone/demo"
(cd "$work/alone" && ./demo --record="$work/alone/show.mkv" --lossless) >"$work/stdout" 2>"$work/stderr"
code=$?
[ "$code" = 1 ] || fail "without the module: exit code $code"
[ "$(wc -l <"$work/stderr")" = 1 ] || fail "without the module: $(cat "$work/stderr")"
grep -q "^demo: cannot load the video capture (libhero-of-fools-capture.so): .*libhero-of-fools-capture.so" "$work/stderr" ||
  fail "without the module: $(cat "$work/stderr")"
[ ! -e "$work/alone/show.mkv" ] || fail "without the module a file was written"
echo "ok"
