#!/usr/bin/env bash
# The browser build's tests, run after scripts/web has built the page and the
# node programs of tests/web/:
#   - the music: the audio library's render (tests/web/music_render) native
#     and under node, bit for bit (music_compare.py);
#   - the editor link over the browser's WebSocket under node against the
#     WebSocket editor stand-in (editlink_node.py);
#   - the page in headless Chromium (page.mjs): the budget, the golden
#     frames, multisampling, messages and flags, the link preview, the
#     loading over a slow link, sound in real time, the editor link, no
#     request beyond 127.0.0.1;
#   - the page and an editor a link names (consent.mjs): another machine
#     only after the person's click, the export downloaded only on a click;
#   - the page in Firefox ESR (firefox.mjs, WebDriver BiDi) and in WebKitGTK
#     (webkit.py), each under an Xvfb display of its own: golden frames, the
#     row rate while playing, nothing logged of WebGL.
# Usage: tests/web/run.sh --site DIR --node DIR --native DIR WORK_DIR
#   --site    the page (build-web/site)
#   --node    the node programs (build-web/tests/web)
#   --native  the native build holding tests/web/music_render (build-test)
#   WORK_DIR  what the tests write (renders, screenshots of failures, logs)
# Prints each suite's results and 'N passed, N failed' for all; exits
# non-zero when anything failed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
usage() { echo "usage: tests/web/run.sh --site DIR --node DIR --native DIR WORK_DIR" >&2; exit 2; }
site="" node_dir="" native="" work=""
while [ $# -gt 0 ]; do
  case $1 in
    --site) site=${2:-}; shift 2 || usage ;;
    --node) node_dir=${2:-}; shift 2 || usage ;;
    --native) native=${2:-}; shift 2 || usage ;;
    -*) usage ;;
    *) [ -z "$work" ] || usage; work=$1; shift ;;
  esac
done
[ -n "$site" ] && [ -n "$node_dir" ] && [ -n "$native" ] && [ -n "$work" ] || usage
for dir in "$site" "$node_dir" "$native"; do
  [ -d "$dir" ] || { echo "tests/web/run.sh: no folder $dir" >&2; exit 2; }
done
mkdir -p "$work"
export NODE_PATH=/usr/share/nodejs
node=(node --no-experimental-fetch)

passed=0
failed=0
# Adds a suite's closing 'N passed, N failed' to the totals; a suite that
# ends without one counts as one failure.
tally() {
  local line
  line=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$1" | tail -n 1)
  if [ -z "$line" ]; then
    failed=$((failed + 1))
    return
  fi
  passed=$((passed + $(echo "$line" | cut -d' ' -f1)))
  failed=$((failed + $(echo "$line" | cut -d' ' -f3)))
}

echo "-- the music, native and under node"
rm -rf "$work/music-native" "$work/music-node"
mkdir -p "$work/music-native" "$work/music-node"
stream=$top/exeres/brisel2.ogg
{
  "$native/tests/web/music_render" "$work/music-native" "$stream" || echo "FAIL the native render"
  "${node[@]}" "$node_dir/music_render.js" "$work/music-node" "$stream" || echo "FAIL the render under node"
  python3 "$here/music_compare.py" "$work/music-native" "$work/music-node"
} 2>&1 | tee "$work/music.log"
tally "$work/music.log"
grep -q '^FAIL the' "$work/music.log" && failed=$((failed + 1))

echo "-- the editor link over WebSocket, under node"
python3 "$here/editlink_node.py" "$node_dir/editlink_driver.js" 2>&1 | tee "$work/editlink_node.log"
tally "$work/editlink_node.log"

echo "-- the page in headless Chromium"
"${node[@]}" --experimental-websocket "$here/page.mjs" --site "$site" --work "$work" --top "$top" \
  --native "$native" 2>&1 |
  tee "$work/page.log"
tally "$work/page.log"

echo "-- the page and an editor a link names, in headless Chromium"
"${node[@]}" --experimental-websocket "$here/consent.mjs" --site "$site" --work "$work" --top "$top" 2>&1 |
  tee "$work/consent.log"
tally "$work/consent.log"

# Firefox and WebKit have no WebGL headless here: each runs on a virtual
# display of its own.
on_xvfb() {
  local log=$1 display_file xvfb status
  shift
  display_file=$(mktemp)
  Xvfb -displayfd 5 -screen 0 1400x900x24 -nolisten tcp 5>"$display_file" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  if [ -s "$display_file" ]; then
    DISPLAY=:$(head -n 1 "$display_file") "$@" 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
  else
    echo "FAIL no Xvfb display" | tee "$log"
    status=1
  fi
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -f "$display_file"
  return "$status"
}

echo "-- the page in Firefox ESR"
on_xvfb "$work/firefox.log.txt" "${node[@]}" --experimental-websocket "$here/firefox.mjs" --site "$site" \
  --work "$work" --top "$top"
tally "$work/firefox.log.txt"

echo "-- the page in WebKitGTK"
on_xvfb "$work/webkit.log.txt" /usr/bin/python3 "$here/webkit.py" --site "$site" --work "$work" --top "$top"
tally "$work/webkit.log.txt"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
