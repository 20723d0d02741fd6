#!/bin/sh
# Runs the program inside an X server (started around this script by
# xvfb-run), does one thing to it and reports what it saw, one fact a line:
#   WINDOW x y width height map-state
#   STATE the window manager's states asked for (_NET_WM_STATE), as xprop says them
#   BARS top-max bottom-max     (brightest value in the letterbox bars, 0..255)
#   EXIT code | NO_WINDOW | STILL_RUNNING | EXITED_EARLY code
# Usage: whole_scenario.sh <program> <wm-close helper> escape|rightclick|close
program=$1
closer=$2
action=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$(dirname "$program")" || exit 2
"$program" 2>"$work/stderr" &
pid=$!

# Wait for the window; the real show loads for a while before its first frame.
win=""
tries=0
while [ -z "$win" ]; do
    win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
    [ -n "$win" ] && break
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        echo "EXITED_EARLY $?"
        cat "$work/stderr" >&2
        exit 0
    fi
    tries=$((tries + 1))
    if [ "$tries" -gt 1200 ]; then
        echo "NO_WINDOW"
        kill "$pid"
        exit 0
    fi
    sleep 0.05
done

info=$(xwininfo -id "$win")
x=$(echo "$info" | sed -n 's/.*Absolute upper-left X: *//p')
y=$(echo "$info" | sed -n 's/.*Absolute upper-left Y: *//p')
w=$(echo "$info" | sed -n 's/.*Width: *//p')
h=$(echo "$info" | sed -n 's/.*Height: *//p')
state=$(echo "$info" | sed -n 's/.*Map State: *//p')
echo "WINDOW $x $y $w $h $state"
echo "STATE $(xprop -id "$win" _NET_WM_STATE | sed -n 's/^_NET_WM_STATE(ATOM) = //p')"

# The bars above and below a 16:9 band are the clear colour, black.
band=$((w * 1000 / 1777))
if [ "$band" -lt "$h" ]; then
    bar=$(((h - band) / 2))
    import -silent -window root "$work/shot.png" 2>/dev/null
    top=$(convert "$work/shot.png" -crop "${w}x${bar}+0+0" -format '%[fx:int(255*maxima)]' info: 2>/dev/null)
    bottom=$(convert "$work/shot.png" -crop "${w}x${bar}+0+$((h - bar))" -format '%[fx:int(255*maxima)]' info: 2>/dev/null)
    echo "BARS $top $bottom"
fi

case "$action" in
    escape) xdotool mousemove 20 20 key Escape ;;
    rightclick) xdotool mousemove 40 40 click 3 ;;
    close) "$closer" "$win" ;;
esac

tries=0
while kill -0 "$pid" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 600 ]; then
        echo "STILL_RUNNING"
        kill "$pid"
        exit 0
    fi
    sleep 0.05
done
wait "$pid"
echo "EXIT $?"
