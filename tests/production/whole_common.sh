# Shared by the whole-program scripts of this folder (sourced, not run):
# starting the program with the first-frame probe and waiting for its first
# frame. Expects $demo, $probe and $work; $folder, when set, is the working
# folder (default: the program's own). Sets $pid and $first.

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
