# Shared by the whole-program test scripts (sourced, not run): wall-clock
# times, coarse looks at screenshots, and hearing the sound.

now() { date +%s.%N; }
# Seconds from $1 to $2.
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
# Sleeps until $1 + $2 seconds (wall clock).
sleep_until() {
  local wait
  wait=$(awk -v t="$1" -v d="$2" -v n="$(now)" 'BEGIN { w = t + d - n; if (w < 0) w = 0; printf "%.3f", w }')
  sleep "$wait"
}
# Mean of all channels over a region (0..255): image, geometry WxH+X+Y.
mean() { convert "$1" -crop "$2" +repage -colorspace gray -format '%[fx:int(255*mean+0.5)]' info:; }
# Largest channel value over a region.
maxval() { convert "$1" -crop "$2" +repage -format '%[fx:int(255*maxima+0.5)]' info:; }

# The show's look at two moments, from full-screen 1280x720 screenshots: $1
# at about 10 s (row ~309: the opening, the mesh turning in the middle of a
# black view), $2 at about 60 s (row ~1856: the closing, its backdrop filling
# the view). Calls fail() on what is not there.
check_opening_and_closing() {
  check_opening "$1"
  check_closing "$2"
}
# check_opening's corner is $2: the top-left by default, which is black
# between two captions at 10 s; the bottom-left ("bottom") stays black from
# the start to about 19 s, for a screenshot whose time is known only roughly.
check_opening() {
  local corner centre region=320x160+0+0 name=top-left
  [ "${2:-}" = bottom ] && { region=320x160+0+560; name=bottom-left; }
  corner=$(maxval "$1" "$region")
  centre=$(mean "$1" 400x300+440+210)
  echo "10 s: $name corner max $corner, centre mean $centre"
  [ "$corner" -le 8 ] || fail "opening: the $name corner is not black"
  [ "$centre" -ge 10 ] || fail "opening: nothing drawn in the middle"
}
check_closing() {
  local top bottom
  top=$(mean "$1" 1280x120+0+0)
  bottom=$(mean "$1" 1280x60+0+660)
  echo "60 s: top mean $top, bottom mean $bottom"
  [ "$top" -ge 10 ] || fail "closing: the backdrop does not fill the top"
  [ "$bottom" -ge 10 ] || fail "closing: the ground strip does not fill the bottom"
}

# A PulseAudio server of the test's own, in the runtime folder $1 (made
# private), whose default sink is the null sink "cap": what the program plays
# there is what a listener would hear, recorded from "cap.monitor". SDL is
# told to play to it. Calls fail() when the server does not come up; stop it
# and any recording with stop_null_sink (also after a failure: both outlive
# the script otherwise).
start_null_sink() {
  export XDG_RUNTIME_DIR="$1"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
  pulseaudio -D --exit-idle-time=-1 --disallow-exit -n --load="module-native-protocol-unix" \
    --load="module-null-sink sink_name=cap" >/dev/null 2>&1 || fail "pulseaudio did not start"
  for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
  pactl set-default-sink cap >/dev/null 2>&1 || fail "no null sink"
  export SDL_AUDIODRIVER=pulseaudio
}
# Records the null sink into the WAV file $1 (in the background; $recorder is
# its process).
start_recording() {
  parec -d cap.monitor --file-format=wav "$1" 2>/dev/null &
  recorder=$!
}
stop_recording() {
  [ -n "${recorder:-}" ] || return 0
  kill "$recorder" 2>/dev/null
  wait "$recorder" 2>/dev/null
  recorder=""
}
stop_null_sink() {
  stop_recording
  [ -n "${PULSE_RUNTIME_PATH:-}" ] && pulseaudio --kill 2>/dev/null
  return 0
}
# RMS amplitude (0..1) of the WAV file $1, from $2 seconds on for $3 seconds
# (default: all of it).
heard_rms() { sox "$1" -n trim "${2:-0}" ${3:+"$3"} stat 2>&1 | awk '/RMS     amplitude/ { print $3 }'; }
