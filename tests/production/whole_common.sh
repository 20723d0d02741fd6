# Shared by the whole-program scripts (sourced, not run): starting the
# program with the first-frame probe, waiting for its first frame, and playing
# the whole show through. Expects $demo, $probe, $work and fail(); $folder,
# when set, is the working folder (default: the program's own). Sets $pid and
# $first.

# shellcheck source=../support/whole_helpers.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/whole_helpers.sh"

# The probe library (preloaded) writes the wall-clock time of the first frame
# presented in the full-size window to $FIRST_FRAME_FILE.
start_demo() {
  rm -f "$work/first"
  (cd "${folder:-$(dirname "$demo")}" && FIRST_FRAME_FILE="$work/first" LD_PRELOAD="$probe" exec "$demo" "$@") \
    >"$work/demo.out" 2>"$work/demo.err" &
  pid=$!
}

wait_first_frame() {
  for _ in $(seq 1 1200); do
    [ -s "$work/first" ] && { first=$(cat "$work/first"); return 0; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -f "$work/demo.err" ] && cat "$work/demo.err"
  fail "no frame was presented"
}

# The whole show from a 1280x720 screen's start to its end (arguments go to
# the program): exit code 0, between 102.1 and $latest (default 103.5) s after
# the first frame; screenshots at about 10 and 60 s ($work/at10.png,
# $work/at60.png) for the caller to look at.
play_to_end() {
  start_demo "$@"
  wait_first_frame
  sleep_until "$first" 10
  import -window root "$work/at10.png"
  sleep_until "$first" 60
  import -window root "$work/at60.png"
  wait "$pid"
  code=$?
  end=$(now)
  took=$(elapsed "$first" "$end")
  echo "exit code $code, $took s after the first frame"
  [ "$code" -eq 0 ] || fail "exit code $code"
  awk -v t="$took" -v l="${latest:-103.5}" 'BEGIN { exit !(t >= 102.1 && t <= l) }' ||
    fail "ended $took s after the first frame"
}
