#!/usr/bin/env bash
# One still of the show, rendered offscreen by the native program's capture
# (`demo --record=FILE` with a .png or .jpg FILE: the one frame at the row,
# no display or sound device needed), for the web page's poster and link
# preview and for a release's screenshot.
#   scripts/still.sh DEMO FILE WIDTHxHEIGHT ROW [SUPERSAMPLE]
#     DEMO         the native program (build/demo; its capture module beside it)
#     FILE         the picture to write (.png or .jpg), replaced if it exists
#     WIDTHxHEIGHT its size; the show's 16:9 band in any other shape
#     ROW          the show's row whose frame it is (0 to 3168)
#     SUPERSAMPLE  drawn this many times wider and higher and filtered down
#                  (1 to 4; default 2: smooth edges and fine detail)
set -euo pipefail
usage() { echo "usage: scripts/still.sh DEMO FILE WIDTHxHEIGHT ROW [SUPERSAMPLE]" >&2; exit 2; }
[ $# -ge 4 ] && [ $# -le 5 ] || usage
demo=$1 file=$2 size=$3 row=$4 supersample=${5:-2}
[[ $size =~ ^[0-9]+x[0-9]+$ ]] || { echo "scripts/still.sh: bad size '$size' (WIDTHxHEIGHT)" >&2; exit 2; }
[[ $row =~ ^[0-9]+$ ]] || { echo "scripts/still.sh: bad row '$row'" >&2; exit 2; }
[[ $supersample =~ ^[1-4]$ ]] || { echo "scripts/still.sh: bad supersampling '$supersample' (1 to 4)" >&2; exit 2; }
[ -x "$demo" ] || { echo "scripts/still.sh: no program $demo" >&2; exit 2; }
# Plain drawing filtered down: the same picture on every GL, whatever
# samples it offers.
exec "$demo" --record="$file" --force --size="$size" --start="row:$row" --samples=0 --supersample="$supersample"
