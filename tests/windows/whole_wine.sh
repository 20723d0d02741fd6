#!/usr/bin/env bash
# The Windows program for real under Wine, on its own Xvfb, with no sound
# driver (the audio library's null sink keeps time).
#
#   whole_wine.sh play   <wine_run.sh> <prefix> <demo.exe>  plays to the end by
#       itself with code 0, about 102.4 s after the show's start S. Wine gives
#       no hook to time S by, so it is bracketed: the window appears before S,
#       and the first screenshot with anything drawn comes after it (the
#       opening fades in from black; polled, so later still). The end must
#       come at least 102.1 s after the window appeared (a clock not fast) and
#       at most 103.5 s after that screenshot (not slow, no stalls).
#       Screenshots at about 10 s (the opening) and 60 s (the closing) are
#       checked by coarse colour
#   whole_wine.sh escape <wine_run.sh> <prefix> <demo.exe>  Escape ends it
#       with code 0
#   whole_wine.sh edit <wine_run.sh> <prefix> <demo.exe> <edit_whole.exe>
#       edit_whole.exe under Wine with the editor stand-in on loopback:
#       demo.exe --edit follows it and writes the export folder on its save,
#       and demo.exe --tracks plays that folder (tests/editlink/edit_whole.cpp)
#   whole_wine.sh content <wine_run.sh> <prefix> <demo.exe>  with --content
#       (a copy of exeres/), paused at row 2800 where image38.png shows: the
#       picture saved in other colours (renamed over the old one) is taken
#       and changes the frame
#
# Run from the program's folder, where bass.dll and brisel2.ogg are. After a
# failure the screenshots stay in the work folder (printed).
set -uo pipefail

mode=$1
runner=$(readlink -f "$2")
prefix=$3
demo=$(readlink -f "$4")
edit_whole=${5:+$(readlink -f "$5")}
here=$(readlink -f "$0")

fail() { echo "FAIL: $*"; exit 1; }
# shellcheck source=../support/whole_helpers.sh
. "$(dirname "$here")/../support/whole_helpers.sh"

# One Wine server per test, connected to this test's display.
stop_wine() { WINEPREFIX=$prefix wineserver -k 2>/dev/null; WINEPREFIX=$prefix wineserver -w 2>/dev/null; true; }

start_demo() {
  stop_wine
  (cd "$(dirname "$demo")" && exec "$runner" "$prefix" "$demo") >"$work/demo.out" 2>"$work/demo.err" &
  pid=$!
}

# Wine starts its desktop process (explorer) for the first window of a fresh
# session. Rarely (seen once, in CI), the desktop has no display driver when
# the program's first window comes, and Wine then refuses every window ("no
# driver could be loaded", which the runner keeps on). That is Wine's start-up,
# not the program's, so it is said and a fresh session is started once more;
# any other early end, or this one twice, fails.
wine_without_driver() { grep -q "no driver could be loaded" "$work/demo.err"; }

# Starts the program and sets $shown: when the full-screen window was first
# seen mapped.
start_and_wait_window() {
  local attempt
  for attempt in 1 2; do
    start_demo
    for _ in $(seq 1 1200); do
      if xwininfo -root -children 2>/dev/null | grep -q "1280x720+0+0"; then
        shown=$(now)
        return 0
      fi
      if ! kill -0 "$pid" 2>/dev/null; then
        cat "$work/demo.err"
        if [ "$attempt" -eq 1 ] && wine_without_driver; then
          echo "Wine's desktop had no display driver yet: once more in a fresh Wine session"
          continue 2
        fi
        fail "the program ended before its window appeared"
      fi
      sleep 0.02
    done
    fail "no window appeared"
  done
}

# Sets $first: when a screenshot first shows anything but black (the window
# is black while the show loads and as its opening fades in).
wait_first_frame() {
  for _ in $(seq 1 600); do
    import -window root "$work/poll.png" 2>/dev/null &&
      [ "$(maxval "$work/poll.png" 1280x720+0+0)" -gt 8 ] && { first=$(now); return 0; }
    kill -0 "$pid" 2>/dev/null || { cat "$work/demo.err"; fail "the program ended before its first frame"; }
    sleep 0.1
  done
  fail "nothing was drawn"
}

finish() {
  wait "$pid"
  code=$?
  end=$(now)
}

inner_play() {
  start_and_wait_window
  wait_first_frame
  echo "first drawing $(elapsed "$shown" "$first") s after the window appeared"
  sleep_until "$first" 10
  import -window root "$work/at10.png"
  sleep_until "$first" 60
  import -window root "$work/at60.png"
  finish
  local since_window since_drawn
  since_window=$(elapsed "$shown" "$end")
  since_drawn=$(elapsed "$first" "$end")
  echo "exit code $code, $since_window s after the window appeared, $since_drawn s after the first drawing"
  [ "$code" -eq 0 ] || { cat "$work/demo.err"; fail "exit code $code"; }
  awk -v t="$since_window" 'BEGIN { exit !(t >= 102.1) }' || fail "ended only $since_window s after the window appeared"
  awk -v t="$since_drawn" 'BEGIN { exit !(t <= 103.5) }' || fail "ended $since_drawn s after the first drawing"
  # The first drawing is seen by polling screenshots, which a loaded machine
  # makes seconds late (4.5 s was seen): the "10 s" screenshot can fall on
  # a caption in the top-left, so the opening's black corner is the
  # bottom-left, black until about 19 s.
  check_opening "$work/at10.png" bottom
  check_closing "$work/at60.png"
}

inner_escape() {
  start_and_wait_window
  sleep 2
  xdotool key Escape
  local pressed
  pressed=$(now)
  for _ in $(seq 1 400); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && { kill "$pid"; fail "still running 20 s after Escape"; }
  finish
  echo "exit code $code, $(elapsed "$pressed" "$end") s after Escape"
  [ "$code" -eq 0 ] || { cat "$work/demo.err"; fail "exit code $code"; }
}

inner_edit() {
  local attempt
  for attempt in 1 2; do
    stop_wine
    (cd "$(dirname "$demo")" && exec "$runner" "$prefix" "$edit_whole" "$demo") >"$work/edit.out" 2>&1
    code=$?
    cat "$work/edit.out"
    if [ "$code" -eq 0 ]; then
      # What Wine's desktop process held open (tests/editlink/edit_whole.cpp).
      stop_wine
      rm -rf "$prefix"/drive_c/users/*/Temp/edit-whole-*
      return 0
    fi
    # Wine's desktop without a display driver, as in start_and_wait_window.
    if [ "$attempt" -eq 1 ] && grep -q "no driver could be loaded" "$work/edit.out"; then
      echo "Wine's desktop had no display driver yet: once more in a fresh Wine session"
      continue
    fi
    fail "edit_whole.exe: exit code $code"
  done
}

inner_content() {
  local content="$work/content" exeres
  exeres=$(dirname "$here")/../../exeres
  mkdir -p "$content"
  cp "$exeres"/image*.* "$exeres"/font.ttf "$exeres"/music.xm "$exeres"/brisel2.ogg "$content/" || fail "cannot copy exeres/"
  stop_wine
  (cd "$(dirname "$demo")" && exec "$runner" "$prefix" "$demo" --window=640x360 --mute --start=row:2800 --paused \
    --content="$(WINEPREFIX=$prefix winepath -w "$content" 2>/dev/null)") >"$work/demo.out" 2>"$work/demo.err" &
  pid=$!
  # The show's window (Wine draws a frame around it), then its paused frame
  # standing still: two screenshots a second apart, alike, and the caption
  # in the middle of the window drawn.
  local area="" steady=0 geometry
  for _ in $(seq 1 600); do
    geometry=$(xwininfo -root -children 2>/dev/null | grep '"Hero Of Fools"' |
      grep -o '[0-9]*x[0-9]*+[0-9]*+[0-9]*' | head -n 1)
    if [ -n "$geometry" ]; then
      area=$(echo "$geometry" | awk -F'[x+]' '{ printf "64x64+%d+%d", $3 + $1 / 2 - 32, $4 + $2 / 2 - 32 }')
      break
    fi
    kill -0 "$pid" 2>/dev/null || { cat "$work/demo.err"; fail "the program ended before its window appeared"; }
    sleep 0.1
  done
  [ -n "$area" ] || fail "no window appeared"
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || { cat "$work/demo.err"; fail "the program ended before its first frame"; }
    import -window root "$work/poll.png" 2>/dev/null || { sleep 1; continue; }
    if [ -f "$work/before.png" ] && [ "$(maxval "$work/poll.png" "$area")" -gt 8 ] &&
      [ "$(compare -metric AE "$work/before.png" "$work/poll.png" null: 2>&1 | cut -d' ' -f1)" = 0 ]; then
      steady=1
      break
    fi
    mv "$work/poll.png" "$work/before.png"
    sleep 1
  done
  [ "$steady" -eq 1 ] || fail "the paused frame never stood still"
  grep -q "cannot take" "$work/demo.err" && { cat "$work/demo.err"; fail "start-up refused a file"; }
  convert "$content/image38.png" -channel RGB -negate +channel "$work/negated.png"
  mv "$work/negated.png" "$content/image38.png"
  # Generous bounds: Wine is slow to start; this is no timing test.
  for _ in $(seq 1 600); do
    grep -q "took .*image38.png" "$work/demo.out" && break
    kill -0 "$pid" 2>/dev/null || { cat "$work/demo.err"; fail "the program ended"; }
    sleep 0.1
  done
  grep -q "took .*image38.png" "$work/demo.out" || { cat "$work/demo.err"; fail "the save was not taken"; }
  sleep 1
  import -window root "$work/after.png" || fail "no screenshot"
  changed=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 | cut -d' ' -f1)
  [ "$changed" -gt 0 ] || fail "the saved picture does not show"
  echo "the saved picture changed $changed pixels"
  xdotool key Escape
  finish
  [ "$code" -eq 0 ] || { cat "$work/demo.err"; fail "exit code $code"; }
}

case "$mode" in
  inner-*)
    work=$5
    edit_whole=${6:-}
    "inner_${mode#inner-}"
    stop_wine
    echo "PASS"
    ;;
  play | escape | edit | content)
    work=$(mktemp -d "${TMPDIR:-/tmp}/whole_wine.XXXXXX")
    echo "work folder: $work"
    xvfb-run -a -s "-screen 0 1280x720x24" bash "$here" "inner-$mode" "$runner" "$prefix" "$demo" "$work" "$edit_whole"
    status=$?
    [ $status -eq 0 ] && rm -rf "$work"
    exit $status
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
