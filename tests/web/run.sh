#!/usr/bin/env bash
# The browser build's tests, run after scripts/web:
#   - the editor link over the browser's WebSocket, built with emscripten and
#     run under node against the WebSocket editor stand-in (editlink_node.py).
# Usage: tests/web/run.sh WORK_DIR. WORK_DIR takes what is built here.
# Prints each suite's results and 'N passed, N failed' for all; exits
# non-zero when anything failed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
[ $# -eq 1 ] || { echo "usage: tests/web/run.sh WORK_DIR" >&2; exit 2; }
work=$1
mkdir -p "$work"
export NODE_PATH=/usr/share/nodejs

passed=0
failed=0
# Adds a suite's closing 'N passed, N failed' to the totals; a suite that
# ends without one counts as one failure.
tally() {
  local log=$1 line
  line=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1)
  if [ -z "$line" ]; then
    failed=$((failed + 1))
    return
  fi
  passed=$((passed + $(echo "$line" | cut -d' ' -f1)))
  failed=$((failed + $(echo "$line" | cut -d' ' -f3)))
}

echo "-- the editor link over WebSocket, under node"
driver=$work/editlink_driver.js
if em++ -std=c++20 -O1 -Wall -Wextra -Werror -I"$top" "$here/editlink_driver.cpp" "$top/editlink/editlink.cpp" \
     "$top/platform/sockets_web.cpp" "$top/platform/timing_posix.cpp" -lwebsocket.js -sEXIT_RUNTIME=1 \
     '-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=["$dynCall"]' -o "$driver"; then
  python3 "$here/editlink_node.py" "$driver" 2>&1 | tee "$work/editlink_node.log"
  tally "$work/editlink_node.log"
else
  echo "FAILED: building the editor link for node"
  failed=$((failed + 1))
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
