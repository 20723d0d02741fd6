#!/usr/bin/env bash
# Makes docs/frames.png, a contact sheet of the golden frames with their rows,
# from tests/production/golden/row_NNNN.png (ImageMagick's montage).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
golden="$top/tests/production/golden"
out="${1:-$top/docs/frames.png}"
args=()
for png in "$golden"/row_*.png; do
  row=$(basename "$png" .png)
  row=$((10#${row#row_}))
  args+=(-label "row $row" "$png")
done
montage "${args[@]}" -tile 4x -geometry 320x180+6+6 -background '#202020' -fill white \
  -pointsize 14 PNG8:"$out"
echo "wrote $out"
