#!/usr/bin/env bash
# The player for real, one case a run (each under its own Xvfb where it needs
# a display):
#   help      --help prints the usage on stdout and exits 0, opening nothing
#   badoption an unknown option and a bad value: one line and a hint on
#             stderr, exit 2, nothing opened (no display is there to open)
#   window    --window=640x360 makes a 640x360 window of the installed
#             program's class, titled with the show's name (F to full screen
#             and back: no title, then the title again)
#   pause     in a window the picture moves, Space holds it, Space again
#             lets it move on
#   start     --start=row:2990 ends the show (3168 - 2990) / 30.9333 s after
#             its first frame
#   pastend   --start past the show's end (a time, a row beyond 32 bits)
#             shows the end and exits 0 at once
#   hugefiles a 16 GiB (sparse) brisel2.ogg in the working folder and track
#             file in --tracks: one line each, and the show plays to its end
#   elsewhere run from another folder with sound, as built and as installed
#             with `cmake --install`, at a row where the music is faded out:
#             the stream is heard (PulseAudio's null sink); the installed
#             menu entry starts the installed program
# Usage: player_whole.sh <case> <demo> <first-frame probe>
set -uo pipefail

case_name=$1
demo=$(readlink -f "$2")
probe=$(readlink -f "$3")
here=$(readlink -f "$0")

fail() { echo "FAIL: $*"; [ -f "$work/demo.err" ] && sed 's/^/  stderr: /' "$work/demo.err"; exit 1; }

work=$(mktemp -d)
trap '[ "$pid" -gt 0 ] && kill "$pid" 2>/dev/null; stop_null_sink; rm -rf "$work"' EXIT
pid=0

if [ -z "${DISPLAY:-}" ] && [ "$case_name" != help ] && [ "$case_name" != badoption ]; then
  # -noreset: the X server is not reset while one program of a case leaves
  # and the next connects (the connection would be refused).
  exec xvfb-run -a -s "-screen 0 1280x720x24 -noreset" "$here" "$@"
fi

# shellcheck source=whole_common.sh
. "$(dirname "$here")/whole_common.sh"

window_id() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1; }

shot() { import -silent -window root "$1" 2>/dev/null || fail "no screenshot"; }
# How many pixels differ between two screenshots.
differing() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }

wait_exit() {
  for _ in $(seq 1 "$1"); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; code=$?; return 0; }
    sleep 0.05
  done
  fail "the program did not end"
}

case "$case_name" in
help)
  env -u DISPLAY -u WAYLAND_DISPLAY "$demo" --help >"$work/out" 2>"$work/err"; code=$?
  [ "$code" -eq 0 ] || fail "exit $code"
  grep -q '^Usage: demo \[OPTION\]' "$work/out" || fail "no usage on stdout"
  [ -s "$work/err" ] && fail "stderr: $(cat "$work/err")"
  "$demo" --version | grep -q '^demo (Hero Of Fools) ' || fail "no version line"
  ;;
badoption)
  for args in "--frobnicate" "--window=wide" "--start=soon"; do
    # shellcheck disable=SC2086
    env -u DISPLAY -u WAYLAND_DISPLAY "$demo" $args >"$work/out" 2>"$work/err"; code=$?
    [ "$code" -eq 2 ] || fail "$args: exit $code"
    [ "$(wc -l <"$work/err")" -eq 2 ] || fail "$args: stderr is not one line and a hint: $(cat "$work/err")"
    grep -q "^Try 'demo --help' for more information.$" "$work/err" || fail "$args: no hint"
    grep -q "display" "$work/err" && fail "$args: a display was tried"
    [ -s "$work/out" ] && fail "$args: stdout not empty"
  done
  ;;
window)
  start_demo --window=640x360 --mute
  wait_first_frame
  win=$(window_id)
  [ -n "$win" ] || fail "no window"
  info=$(xwininfo -id "$win")
  w=$(echo "$info" | sed -n 's/.*Width: *//p')
  h=$(echo "$info" | sed -n 's/.*Height: *//p')
  [ "$w" = 640 ] && [ "$h" = 360 ] || fail "window is ${w}x${h}"
  # The class the menu entry names, whatever the program file is called, and
  # the show's name as the title.
  class=$(xprop -id "$win" WM_CLASS)
  [ "$class" = 'WM_CLASS(STRING) = "hero-of-fools", "hero-of-fools"' ] || fail "$class"
  title=$(xprop -id "$win" _NET_WM_NAME)
  [ "$title" = '_NET_WM_NAME(UTF8_STRING) = "Hero Of Fools"' ] || fail "$title"
  # F to full screen drops the title, as the full-screen show has none; F
  # back to the window brings it back.
  xdotool windowfocus --sync "$win" key --window "$win" f
  sleep 0.5
  title=$(xprop -id "$win" _NET_WM_NAME)
  [ "$title" = '_NET_WM_NAME(UTF8_STRING) = ' ] || fail "full screen: $title"
  xdotool key --window "$win" f
  sleep 0.5
  title=$(xprop -id "$win" _NET_WM_NAME)
  [ "$title" = '_NET_WM_NAME(UTF8_STRING) = "Hero Of Fools"' ] || fail "back in the window: $title"
  xdotool key --window "$win" Escape
  wait_exit 200
  [ "$code" -eq 0 ] || fail "exit $code"
  ;;
pause)
  start_demo --window=640x360 --mute
  wait_first_frame
  win=$(window_id)
  [ -n "$win" ] || fail "no window"
  sleep 1
  shot "$work/a.png"; sleep 0.5; shot "$work/b.png"
  [ "$(differing "$work/a.png" "$work/b.png")" -gt 0 ] || fail "the picture does not move while playing"
  xdotool windowfocus --sync "$win" key --window "$win" space
  sleep 0.5
  shot "$work/c.png"; sleep 0.7; shot "$work/d.png"
  [ "$(differing "$work/c.png" "$work/d.png")" -eq 0 ] || fail "the picture moves while paused"
  xdotool key --window "$win" space
  sleep 0.5
  shot "$work/e.png"
  [ "$(differing "$work/d.png" "$work/e.png")" -gt 0 ] || fail "the picture does not move on after resuming"
  xdotool key --window "$win" Escape
  wait_exit 200
  [ "$code" -eq 0 ] || fail "exit $code"
  ;;
start)
  start_demo --start=row:2990 --mute
  wait_first_frame
  wait_exit 600
  end=$(now)
  [ "$code" -eq 0 ] || fail "exit $code"
  took=$(elapsed "$first" "$end")
  expected=$(awk 'BEGIN { printf "%.3f", (3168 - 2990) / 30.933332443237305 }')
  awk -v t="$took" -v e="$expected" 'BEGIN { exit !(t >= e - 0.3 && t <= e + 1.0) }' ||
    fail "ended $took s after the first frame, expected about $expected s"
  echo "ended $took s after the first frame (expected $expected s)"
  ;;
pastend)
  for start in row:2147483648 99:00 99999999; do
    start_demo --window=320x180 --mute --start="$start"
    wait_first_frame
    wait_exit 200
    [ "$code" -eq 0 ] || fail "--start=$start: exit $code"
    [ -s "$work/demo.err" ] && fail "--start=$start: stderr not empty"
  done
  ;;
hugefiles)
  folder="$work/huge"
  mkdir -p "$folder" "$work/tracks"
  cp "$(dirname "$demo")"/exeres/sync_*.vemb "$work/tracks/" || fail "no track files to copy (the build makes them)"
  truncate -s 16G "$folder/brisel2.ogg" "$work/tracks/sync_scene.vemb" || fail "no sparse files here"
  start_demo --window=320x180 --mute --tracks="$work/tracks" --start=row:3120
  wait_first_frame
  wait_exit 400
  [ "$code" -eq 0 ] || fail "exit $code"
  grep -q "sync_scene.vemb: larger than 64 MiB; the built-in track plays" "$work/demo.err" ||
    fail "the track file is not named"
  grep -q "cannot play .*brisel2.ogg" "$work/demo.err" || fail "the stream file is not named"
  [ "$(wc -l <"$work/demo.err")" -eq 2 ] || fail "more was said than the two lines"
  ;;
elsewhere)
  start_null_sink "$work/runtime"
  mkdir -p "$work/elsewhere"
  folder="$work/elsewhere"
  # The program as built, and as installed under a prefix: both run from a
  # folder of their own. At row 1000 the music has been faded to silence, so
  # what is heard is the stream, found beside the program.
  cmake --install "$(dirname "$demo")" --prefix "$work/prefix" >/dev/null || fail "install failed"
  [ -x "$work/prefix/bin/hero-of-fools" ] || fail "nothing installed in bin/"
  grep -qx "Exec=$work/prefix/bin/hero-of-fools" "$work/prefix/share/applications/hero-of-fools.desktop" ||
    fail "the menu entry does not start the installed program"
  for program in "$demo" "$work/prefix/bin/hero-of-fools"; do
    demo=$program
    start_demo --window=320x180 --start=row:1000
    wait_first_frame
    timeout 3 parec -d cap.monitor --file-format=wav "$work/heard.wav" 2>/dev/null
    xdotool search --onlyvisible --pid "$pid" key Escape >/dev/null 2>&1 || kill "$pid"
    wait_exit 200
    grep -q "cannot" "$work/demo.err" && fail "$program complained"
    rms=$(heard_rms "$work/heard.wav")
    [ -n "$rms" ] || fail "nothing recorded from $program"
    awk -v r="$rms" 'BEGIN { exit !(r > 0.01) }' || fail "silence from $program (RMS $rms)"
    echo "$program: heard the stream, RMS $rms"
  done
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "PASS: $case_name"
