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
