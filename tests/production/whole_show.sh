#!/usr/bin/env bash
# The whole show for real under Xvfb, with no sound device.
#
#   whole_show.sh play   <demo> <probe>  plays to the end: exit code 0, between
#                                        102.1 and 103.5 s after the first frame,
#                                        screenshots at about 10 s (opening) and
#                                        60 s (closing) checked by coarse colour
#   whole_show.sh escape <demo> <probe>  Escape while loading ends it, code 0
#   whole_show.sh band   <demo> <probe>  on a 1024x768 screen the picture is a
#                                        16:9 band with black bars above and below
#
# "First frame" is the first frame presented in the full-size window, timed
# from its start (its colour clear), which follows the start of the music at
# once: the probe library (preloaded) writes that wall-clock time to
# $FIRST_FRAME_FILE when the frame is presented. The program itself prints
# nothing for it. After a failure the screenshots stay in the work folder
# (printed).
set -uo pipefail

mode=$1
demo=$(readlink -f "$2")
probe=$(readlink -f "$3")
here=$(readlink -f "$0")

fail() { echo "FAIL: $*"; exit 1; }
# shellcheck source=whole_common.sh
. "$(dirname "$here")/whole_common.sh"

wait_window_mapped() {
  for _ in $(seq 1 1200); do
    if xwininfo -root -children 2>/dev/null | grep -q "${1}+0+0"; then
      if xdotool search --onlyvisible --maxdepth 1 --name '' >/dev/null 2>&1; then return 0; fi
    fi
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its window was mapped"
    sleep 0.02
  done
  fail "the window was never mapped"
}

inner_play() {
  play_to_end
  check_opening_and_closing "$work/at10.png" "$work/at60.png"
}

inner_escape() {
  start_demo
  wait_window_mapped 1280x720
  local pressed
  xdotool key Escape
  pressed=$(now)
  for _ in $(seq 1 400); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && { kill "$pid"; fail "still running 20 s after Escape"; }
  wait "$pid"
  code=$?
  end=$(now)
  echo "exit code $code, $(elapsed "$pressed" "$end") s after Escape"
  [ "$code" -eq 0 ] || fail "exit code $code"
  # The key waits in the queue while loading goes on; once the run loop runs
  # it ends the show at once, long before the show's 102 s (at most a frame
  # or two may be presented first).
  if [ -s "$work/first" ]; then
    local after
    after=$(elapsed "$(cat "$work/first")" "$end")
    echo "first frame presented $after s before the end"
    awk -v t="$after" 'BEGIN { exit !(t <= 3) }' || fail "the show went on $after s after its first frame"
  fi
}

inner_band() {
  start_demo
  wait_first_frame
  # About 36 s in (row ~1110): the closing backdrop fills the picture.
  sleep_until "$first" 36
  import -window root "$work/band.png"
  xdotool key Escape
  wait "$pid"
  code=$?
  [ "$code" -eq 0 ] || fail "exit code $code"
  local above below band
  above=$(maxval "$work/band.png" 1024x96+0+0)
  below=$(maxval "$work/band.png" 1024x96+0+672)
  band=$(mean "$work/band.png" 1024x576+0+96)
  echo "1024x768: above max $above, below max $below, band mean $band"
  [ "$above" -eq 0 ] || fail "the bar above the picture is not black"
  [ "$below" -eq 0 ] || fail "the bar below the picture is not black"
  [ "$band" -ge 10 ] || fail "nothing in the 16:9 band"
}

case "$mode" in
  inner-*)
    work=$4
    "inner_${mode#inner-}"
    echo "PASS"
    ;;
  play | escape | band)
    work=$(mktemp -d "${TMPDIR:-/tmp}/whole_show.XXXXXX")
    echo "work folder: $work"
    screen="1280x720x24"
    [ "$mode" = band ] && screen="1024x768x24"
    xvfb-run -a -s "-screen 0 $screen" bash "$here" "inner-$mode" "$demo" "$probe" "$work"
    status=$?
    # The screenshots are kept only when something failed.
    [ $status -eq 0 ] && rm -rf "$work"
    exit $status
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
