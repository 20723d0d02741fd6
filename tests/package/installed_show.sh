#!/usr/bin/env bash
# The Debian package as a person gets it; run as root by the test command
# after scripts/package, since it installs and purges the package:
#   - its menu entry passes desktop-file-validate, its metainfo
#     `appstreamcli validate`;
#   - apt installs it, pulling in what it needs; the installed program and
#     the metainfo tell the package's version;
#   - the menu entry's two commands give windows of the class the entry names
#     (StartupWMClass): the full-screen show with no title, the window action
#     with the show's name as its title;
#   - the entry's command plays the whole show to its end under Xvfb from a
#     folder of its own, and its sound is heard through PulseAudio's null
#     sink: the music at the opening and the stream at the closing;
#   - a purge leaves none of its files behind.
# After a failure the screenshots and the recording stay in the work folder
# (printed). Usage: installed_show.sh <package .deb> <first-frame probe>
set -uo pipefail

here=$(readlink -f "$0")
fail() { echo "FAIL: $*"; [ -s "$work/demo.err" ] && sed 's/^/  stderr: /' "$work/demo.err"; exit 1; }

# The value of key $3 in group $2 of the desktop entry $1.
entry_value() {
  awk -v group="[$2]" -v key="$3" '
    /^\[/ { inside = ($0 == group) }
    inside && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' "$1"
}

# The class and the title of the first window that the program ($demo with
# the arguments "$@") shows, as "class|title"; then Escape ends it. Run in a
# subshell: a failure ends the program too.
window_facts() {
  start_demo "$@"
  trap 'kill "$pid" 2>/dev/null' EXIT
  local win="" class title
  for _ in $(seq 1 600); do
    win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || fail "$demo $* ended before its window appeared"
    sleep 0.05
  done
  [ -n "$win" ] || fail "$demo $* showed no window"
  class=$(xprop -id "$win" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\(.*\)"$/\1/p')
  title=$(xprop -id "$win" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p')
  xdotool key --window "$win" Escape
  for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && fail "$demo $* still running after Escape"
  wait "$pid" || fail "$demo $*: exit code $?"
  echo "$class|$title"
}

# Under Xvfb, with the null sink: the entry's commands, then the whole show.
inner() {
  # shellcheck source=../production/whole_common.sh
  . "$(dirname "$here")/../production/whole_common.sh"
  trap '[ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; stop_null_sink' EXIT
  start_null_sink "$work/runtime"
  folder="$work/elsewhere"
  mkdir -p "$folder"
  local show window wm_class facts
  read -r -a show <<<"$(entry_value "$entry" "Desktop Entry" Exec)"
  read -r -a window <<<"$(entry_value "$entry" "Desktop Action window" Exec)"
  wm_class=$(entry_value "$entry" "Desktop Entry" StartupWMClass)
  [ -n "$wm_class" ] || fail "the menu entry names no StartupWMClass"

  demo=${show[0]}
  facts=$(window_facts "${show[@]:1}") || { echo "$facts"; exit 1; }
  echo "full screen: class|title $facts"
  [ "$facts" = "$wm_class|" ] || fail "full screen: class|title '$facts', the entry names '$wm_class'"
  demo=${window[0]}
  facts=$(window_facts "${window[@]:1}") || { echo "$facts"; exit 1; }
  echo "window action: class|title $facts"
  [ "$facts" = "$wm_class|Hero Of Fools" ] || fail "window: class|title '$facts'"

  # Heard through a sound server, the show's clock is the server's: when the
  # processor is busy, underruns hold the music and the show with it (up to
  # 5.6 s late over the show with the machine's load at 10 to 14; once late
  # enough by the 10 s screenshot that it caught a caption in the corner that
  # must be black). So the end may come later, and only the closing's long
  # backdrop is looked at; the exact length and both looks are the
  # whole-show test's, on the audio library's own null sink.
  demo=${show[0]}
  latest=110
  start_recording "$work/heard.wav"
  local began
  began=$(now)
  play_to_end "${show[@]:1}"
  check_closing "$work/at60.png"
  stop_null_sink
  grep -q "cannot" "$work/demo.err" && fail "the program complained"
  # Counted from the first frame: the music plays over the opening; from 50 s
  # on only the stream is heard (it starts at row 920, about 30 s in, and the
  # music has been faded out by then).
  local lead opening closing
  lead=$(elapsed "$began" "$first")
  opening=$(heard_rms "$work/heard.wav" "$(awk -v l="$lead" 'BEGIN { print l + 2 }')" 8)
  closing=$(heard_rms "$work/heard.wav" "$(awk -v l="$lead" 'BEGIN { print l + 50 }')" 40)
  echo "heard: opening RMS $opening, closing RMS $closing"
  awk -v r="$opening" 'BEGIN { exit !(r > 0.01) }' || fail "the opening was silent (RMS $opening)"
  awk -v r="$closing" 'BEGIN { exit !(r > 0.01) }' || fail "the closing was silent (RMS $closing)"
}

if [ "${1:-}" = inner ]; then
  work=$2 entry=$3 probe=$4
  inner
  exit 0
fi

deb=$(readlink -f "$1")
probe=$(readlink -f "$2")
[ -f "$deb" ] || { echo "FAIL: no package $1"; exit 1; }
[ -f "$probe" ] || { echo "FAIL: no frame probe $2"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/installed_show.XXXXXX")
echo "work folder: $work"
package=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)
export DEBIAN_FRONTEND=noninteractive

dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' &&
  { apt-get purge -y -qq "$package" >/dev/null || fail "could not purge an earlier $package"; }
apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get could not install $deb"; }
dpkg-query -L "$package" >"$work/files"

status=0
(
  entry=$(grep '^/usr/share/applications/.*\.desktop$' "$work/files")
  metainfo=$(grep '^/usr/share/metainfo/.*\.metainfo\.xml$' "$work/files")
  [ -f "$entry" ] || fail "no menu entry installed"
  [ -f "$metainfo" ] || fail "no metainfo installed"
  desktop-file-validate "$entry" || fail "desktop-file-validate: $entry"
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate: $metainfo"
  # The program and the metainfo tell the package's version, the metainfo
  # with the date of its changelog entry.
  program=$(entry_value "$entry" "Desktop Entry" Exec)
  told=$("$program" --version)
  echo "$told"
  [ "${told##* }" = "$version" ] || fail "the installed program tells '$told', the package is $version"
  zcat "/usr/share/doc/$package/changelog.gz" >"$work/changelog"
  released=$(date -u -d "$(dpkg-parsechangelog -l "$work/changelog" -S Date)" +%F)
  grep -q "<release version=\"$version\" date=\"$released\"" "$metainfo" ||
    fail "the metainfo has no release $version of $released"
  # One X server for several programs in turn: kept as it is when the last
  # one leaves, not reset while the next one connects.
  xvfb-run -a -s "-screen 0 1280x720x24 -noreset" bash "$here" inner "$work" "$entry" "$probe"
) || status=1

apt-get purge -y -qq "$package" >/dev/null || { echo "FAIL: purge"; exit 1; }
left=()
while read -r path; do
  [ "$path" = /. ] && continue
  [ -e "$path" ] || [ -L "$path" ] || continue
  # Folders the system and other packages share stay.
  [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1 && continue
  left+=("$path")
done <"$work/files"
if [ ${#left[@]} -gt 0 ]; then
  echo "FAIL: left behind after the purge: ${left[*]}"
  status=1
else
  echo "purged: none of its $(wc -l <"$work/files") paths left but the shared folders"
fi
[ $status -eq 0 ] && { rm -rf "$work"; echo "PASS"; }
exit $status
