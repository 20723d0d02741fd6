# Debian's source packages through a private apt configuration that leaves the
# system's alone: the machine's own Debian archive, read from its apt sources
# at run time, as deb-src entries of the release's main suite. Sourced, not
# run; the caller sets `set -euo pipefail` and defines say() and die().
#
#   debian_sources_init DIR      the apt state lives in DIR; reads the index
#   debian_source_dsc PACKAGE    the .dsc file name apt would fetch (its version)
#   debian_sources_fetch DIR PACKAGE...   downloads into DIR
#   debian_source_unpack DIR PACKAGE      unpacks (Debian's patches applied)
#                                         once, and prints the folder

debian_apt_opts=()

# Entries of the release's own suites (not security: its sources are not
# served everywhere, and the main suite's are what the binaries were built
# from).
debian_release_uris() {
  local codename=$1 f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v rel="$codename" '
      BEGIN { RS=""; FS="\n" }
      {
        uris=""; suites=""; types=""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^URIs:/)   { uris=$i;   sub(/^URIs:[ \t]*/, "", uris) }
          if ($i ~ /^Suites:/) { suites=$i; sub(/^Suites:[ \t]*/, "", suites) }
          if ($i ~ /^Types:/)  { types=$i }
        }
        if (types ~ /deb/ && (" " suites " ") ~ (" " rel " ")) print uris
      }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v rel="$codename" '$1 == "deb" && $3 == rel { u=$2; if (u ~ /^\[/) u=$3; print u }' "$f"
  done
}

debian_sources_init() {
  local apt_dir=$1 codename uris
  mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || die "cannot tell the Debian release from /etc/os-release"
  mapfile -t uris < <(debian_release_uris "$codename" | tr ' ' '\n' | grep -v '^$' | sort -u)
  [ ${#uris[@]} -gt 0 ] || die "no apt source for the $codename suite was found"
  {
    echo "Types: deb-src"
    echo "URIs: ${uris[*]}"
    echo "Suites: $codename"
    echo "Components: main"
    echo "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
  } > "$apt_dir/sources/debian-src.sources"
  debian_apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources"
                   -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
                   -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
                   -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
  if ! apt-get "${debian_apt_opts[@]}" -qq update >"$apt_dir/update.log" 2>&1; then
    if ls "$apt_dir/lists"/*Sources* >/dev/null 2>&1; then
      say "apt update failed; using the source lists fetched earlier"
    else
      cat "$apt_dir/update.log" >&2; die "could not read the source index"
    fi
  fi
}

debian_source_dsc() {
  local dsc
  dsc=$(apt-get "${debian_apt_opts[@]}" source --print-uris --only-source "$1" 2>/dev/null \
        | awk '/\.dsc/ { gsub(/\x27/, "", $2); print $2; exit }')
  [ -n "$dsc" ] || die "source package $1 not found in the archive's index"
  echo "$dsc"
}

debian_sources_fetch() {
  local dir=$1; shift
  mkdir -p "$dir"
  (cd "$dir" && apt-get "${debian_apt_opts[@]}" -qq source --download-only --only-source "$@" \
     >"$dir/fetch.log" 2>&1) || { cat "$dir/fetch.log" >&2; die "fetching the sources failed"; }
}

debian_source_unpack() {
  local dir=$1 package=$2 dsc
  dsc=$(ls "$dir/$package"_*.dsc | head -1)
  [ -d "$dir/$package" ] || dpkg-source --no-check -x "$dsc" "$dir/$package" >/dev/null
  echo "$dir/$package"
}
