# Shared by the whole-program test scripts (sourced, not run): wall-clock
# times and coarse looks at screenshots.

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
  local corner centre top bottom
  corner=$(maxval "$1" 320x160+0+0)
  centre=$(mean "$1" 400x300+440+210)
  echo "10 s: top-left corner max $corner, centre mean $centre"
  top=$(mean "$2" 1280x120+0+0)
  bottom=$(mean "$2" 1280x60+0+660)
  echo "60 s: top mean $top, bottom mean $bottom"
  [ "$corner" -le 8 ] || fail "opening: the top-left corner is not black"
  [ "$centre" -ge 10 ] || fail "opening: nothing drawn in the middle"
  [ "$top" -ge 10 ] || fail "closing: the backdrop does not fill the top"
  [ "$bottom" -ge 10 ] || fail "closing: the ground strip does not fill the bottom"
}
