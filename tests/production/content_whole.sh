#!/usr/bin/env bash
# The program with a content folder (a copy of exeres/), one case a run:
#   pictures  paused at row 2800, where the caption picture image38.png
#             shows, the picture rewritten by ImageMagick in place or
#             renamed over (other colours, half the size, 16 bits a channel,
#             a palette, interlaced, a GIF): each save is taken and shows,
#             and only inside the caption's box; a lossless form of the
#             original gives the very frame of the start; a cut-off file is
#             named in one line and leaves the frame as it was; the next
#             good save shows
#   sound     playing (on the audio library's null sink), the music saved
#             cut off is named in one line and the show plays on; a whole
#             module and stream saved are taken (their mix is checked
#             sample by sample in production_content_test); the show
#             plays on
#   record    --record --content: the capture draws the folder's pictures
#             (another frame than the built-in content's), and a file
#             missing from the folder is named once
# Usage: content_whole.sh <case> <demo> <first-frame probe>
set -uo pipefail

case_name=$1
demo=$(readlink -f "$2")
probe=$(readlink -f "$3")
here=$(readlink -f "$0")
source_exeres=$(dirname "$here")/../../exeres

fail() { echo "FAIL: $*"; [ -f "$work/demo.err" ] && sed 's/^/  stderr: /' "$work/demo.err"; exit 1; }

work=$(mktemp -d)
trap '[ "$pid" -gt 0 ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
pid=0

if [ -z "${DISPLAY:-}" ] && [ "$case_name" != record ]; then
  exec xvfb-run -a -s "-screen 0 1280x720x24 -noreset" "$here" "$@"
fi

# shellcheck source=whole_common.sh
. "$(dirname "$here")/whole_common.sh"

content="$work/content"
mkdir -p "$content"
cp "$source_exeres"/image*.* "$source_exeres"/font.ttf "$source_exeres"/music.xm "$source_exeres"/brisel2.ogg \
  "$content/" || fail "cannot copy exeres/"
caption="$content/image38.png"
cp "$caption" "$work/original.png"

shot() { import -silent -window root "$1" 2>/dev/null || fail "no screenshot"; }
differing() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
# The box (WxH+X+Y) that holds every pixel where two screenshots differ.
difference_box() {
  convert "$1" "$2" -compose difference -composite -threshold 0 -format '%@' info:- 2>/dev/null
}
inside() { # box $1 lies within box $2
  awk -v a="$1" -v b="$2" 'BEGIN {
    split(a, p, /[x+]/); split(b, q, /[x+]/)
    exit !(p[3] >= q[3] && p[4] >= q[4] && p[3] + p[1] <= q[3] + q[1] && p[4] + p[2] <= q[4] + q[2]) }'
}

# Waits (generously: this is no timing test) until the program has taken
# $1 saves in all, then for the frame after.
wait_taken() {
  for _ in $(seq 1 400); do
    [ "$(grep -c '^demo: took ' "$work/demo.out")" -ge "$1" ] && { sleep 0.3; return 0; }
    kill -0 "$pid" 2>/dev/null || fail "the program ended"
    sleep 0.05
  done
  fail "save $1 was not taken"
}

case "$case_name" in
pictures)
  start_demo --window=640x360 --mute --content="$content" --start=row:2800 --paused
  wait_first_frame
  sleep 1
  shot "$work/start.png"
  [ -s "$work/demo.err" ] && fail "start-up complained"

  # Other colours, written in place: the caption's box is where it differs.
  convert "$work/original.png" -channel RGB -negate "$caption"
  wait_taken 1
  shot "$work/negated.png"
  box=$(difference_box "$work/start.png" "$work/negated.png")
  [ "$(differing "$work/start.png" "$work/negated.png")" -gt 0 ] || fail "the new colours do not show"
  echo "the caption's box: $box"

  # Each form is saved beside the picture and renamed over it; the lossless
  # ones of the original give the start's frame again, the others differ
  # from it inside the box only.
  taken=1
  previous="$work/negated.png"
  while read -r same form; do
    # shellcheck disable=SC2086
    (cd "$work" && convert original.png $form) || fail "convert $form"
    saved=""
    for file in "$work"/form.*; do [ -f "$file" ] && saved=$file; done
    [ -n "$saved" ] || fail "convert wrote nothing for $form"
    mv "$saved" "$caption"
    taken=$((taken + 1))
    wait_taken "$taken"
    shot "$work/now.png"
    if [ "$same" = same ]; then
      [ "$(differing "$work/start.png" "$work/now.png")" -eq 0 ] || fail "$form: not the start's frame"
    else
      [ "$(differing "$previous" "$work/now.png")" -gt 0 ] || fail "$form: the frame did not change"
      changed=$(difference_box "$work/start.png" "$work/now.png")
      inside "$changed" "$box" || fail "$form: changed $changed, outside the caption's box $box"
    fi
    echo "taken: $form"
    cp "$work/now.png" "$previous"
  done <<'FORMS'
same -depth 16 PNG64:form.png
other -channel RGB -negate +channel -resize 50% form.png
same -interlace PNG form.png
other -channel RGB -negate +channel PNG8:form.png
other -channel RGB -negate +channel -interlace PNG -depth 16 PNG64:form.png
other -channel RGB -negate +channel form.gif
FORMS

  # A cut-off save: one line, the frame as it was.
  cp "$work/now.png" "$work/before_cut.png"
  head -c 3000 "$work/original.png" >"$caption"
  for _ in $(seq 1 400); do
    grep -q "cannot take $caption" "$work/demo.err" && break
    sleep 0.05
  done
  sleep 0.3
  [ "$(grep -c "cannot take $caption" "$work/demo.err")" -eq 1 ] || fail "the cut-off file is not named once"
  [ "$(wc -l <"$work/demo.err")" -eq 1 ] || fail "more than one line for the cut-off file"
  shot "$work/now.png"
  [ "$(differing "$work/before_cut.png" "$work/now.png")" -eq 0 ] || fail "the cut-off file changed the frame"

  # The next good save shows.
  cp "$work/original.png" "$caption"
  wait_taken $((taken + 1))
  shot "$work/now.png"
  [ "$(differing "$work/start.png" "$work/now.png")" -eq 0 ] || fail "the good save after the cut does not show"
  xdotool search --onlyvisible --pid "$pid" key Escape >/dev/null 2>&1 || kill "$pid"
  ;;
sound)
  start_demo --window=320x180 --mute --content="$content" --start=row:1000
  wait_first_frame
  head -c 40 "$source_exeres/music.xm" >"$content/music.xm"
  for _ in $(seq 1 400); do
    grep -q "cannot take $content/music.xm" "$work/demo.err" && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended"
    sleep 0.05
  done
  [ "$(grep -c "cannot take $content/music.xm (not a whole module)" "$work/demo.err")" -eq 1 ] ||
    fail "the cut-off module is not named once"
  cp "$source_exeres/music.xm" "$work/music.xm" && mv "$work/music.xm" "$content/music.xm"
  wait_taken 1
  cp "$source_exeres/brisel2.ogg" "$work/brisel2.ogg" && mv "$work/brisel2.ogg" "$content/brisel2.ogg"
  wait_taken 2
  grep -q "took $content/music.xm" "$work/demo.out" || fail "the module was not taken"
  grep -q "took $content/brisel2.ogg" "$work/demo.out" || fail "the stream was not taken"
  # Still playing: the picture moves on.
  shot "$work/a.png"
  sleep 0.5
  shot "$work/b.png"
  [ "$(differing "$work/a.png" "$work/b.png")" -gt 0 ] || fail "the show does not play on"
  kill -0 "$pid" 2>/dev/null || fail "the program ended"
  [ "$(wc -l <"$work/demo.err")" -eq 1 ] || fail "more was said than the one line"
  ;;
record)
  # Two frames at row 2800, where image38.png shows: the built-in content
  # and the folder's, its caption in other colours and image40.png missing.
  convert "$work/original.png" -channel RGB -negate "$caption"
  rm "$content/image40.png"
  stretch=(--size=320x180 --fps=10 --start=row:2800 --until=row:2803 --lossless --samples=0)
  "$demo" --record="$work/built_in.mkv" "${stretch[@]}" >/dev/null 2>"$work/built_in.err" ||
    fail "the built-in capture failed: $(cat "$work/built_in.err")"
  "$demo" --record="$work/folder.mkv" --content="$content" "${stretch[@]}" >"$work/demo.out" 2>"$work/demo.err" ||
    fail "the capture with --content failed"
  [ "$(grep -c "image40.png" "$work/demo.err")" -eq 1 ] || fail "the missing file is not named once"
  [ "$(grep -c "cannot" "$work/demo.err")" -eq 1 ] || fail "more was refused than the one file"
  # The files' bytes, without a video decoder: two captures of the same
  # content differ only in the container's random ids; the folder's
  # picture changes the frames themselves.
  "$demo" --record="$work/again.mkv" "${stretch[@]}" >/dev/null 2>&1 || fail "the second built-in capture failed"
  same=$(cmp -l "$work/built_in.mkv" "$work/again.mkv" | wc -l)
  other=$(cmp -l "$work/built_in.mkv" "$work/folder.mkv" 2>/dev/null | wc -l)
  echo "bytes differing: $same between two built-in captures, $other with the folder's content"
  [ "$other" -gt $((same + 1000)) ] || fail "the capture did not use the folder's picture"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "PASS: $case_name"
