#!/usr/bin/env bash
# Builds the libraries of the Windows build as static mingw-w64 libraries
# (x86_64-w64-mingw32, posix threads) from Debian's source packages, into one
# prefix outside the clone, and prints that prefix on its last line.
#
# The prefix is keyed by the source versions, the toolchain's versions and this
# script's (and the toolchain file's) hash: a second run with the same key
# reuses it. Its root is $DEMO_MINGW_CACHE, by default /var/cache/hero-of-fools
# (or ~/.cache/hero-of-fools when that is not writable). The prefix is not
# relocatable (absolute paths in its .pc and CMake files).
#
# Sources come only from the machine's own Debian archive, read from its apt
# sources at run time, through a private apt configuration that leaves the
# system's alone. Needs: the packages in DEMO_WINDOWS_BUILD_PACKAGES
# (scripts/packages.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
triple=x86_64-w64-mingw32
jobs=${DEMO_JOBS:-$(nproc 2>/dev/null || echo 2)}

# The source packages. libpng and GoogleTest are for the tests only.
sources=(zlib libpng1.6 libogg libvorbis libopenmpt libspng giflib freetype libsdl2 pugixml googletest)

say() { echo "windows-deps: $*" >&2; }
die() { say "error: $*"; exit 1; }

root=${DEMO_MINGW_CACHE:-/var/cache/hero-of-fools}
if ! mkdir -p "$root" 2>/dev/null || [ ! -w "$root" ]; then
  [ -n "${DEMO_MINGW_CACHE:-}" ] && die "cache folder $root is not writable"
  root=${XDG_CACHE_HOME:-$HOME/.cache}/hero-of-fools
  mkdir -p "$root"
fi
for tool in "$triple-gcc-posix" "$triple-g++-posix" apt-get dpkg-source meson cmake make; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/packages.sh lists the Windows build packages)"
done

# One run at a time per cache root.
exec 9>"$root/.lock"
flock 9

# --- a private apt configuration holding the machine's Debian entries as deb-src
apt_dir=$root/apt
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || die "cannot tell the Debian release from /etc/os-release"

# Entries of the release's own suites (not security: its sources are not served
# everywhere, and the main suite's are what the binaries were built from).
debian_uris() {
  local f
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
mapfile -t uris < <(debian_uris | tr ' ' '\n' | grep -v '^$' | sort -u)
[ ${#uris[@]} -gt 0 ] || die "no apt source for the $codename suite was found"
{
  echo "Types: deb-src"
  echo "URIs: ${uris[*]}"
  echo "Suites: $codename"
  echo "Components: main"
  echo "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
} > "$apt_dir/sources/debian-src.sources"

apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
          -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
if ! apt-get "${apt_opts[@]}" -qq update >"$apt_dir/update.log" 2>&1; then
  if ls "$apt_dir/lists"/*Sources* >/dev/null 2>&1; then
    say "apt update failed; using the source lists fetched earlier"
  else
    cat "$apt_dir/update.log" >&2; die "could not read the source index"
  fi
fi

# The version of each source package apt would fetch.
versions=()
for s in "${sources[@]}"; do
  dsc=$(apt-get "${apt_opts[@]}" source --print-uris --only-source "$s" 2>/dev/null \
        | awk '/\.dsc/ { gsub(/\x27/, "", $2); print $2; exit }')
  [ -n "$dsc" ] || die "source package $s not found in the archive's index"
  versions+=("$dsc")
done

toolchain_id=$({ "$triple-gcc-posix" --version | head -1
                 dpkg-query -W -f='${Version}\n' mingw-w64-x86-64-dev gcc-mingw-w64-x86-64-posix 2>/dev/null || true
                 cmake --version | head -1; meson --version; } | tr '\n' ' ')
key=$({ printf '%s\n' "${versions[@]}"; echo "$toolchain_id"
        cat "$0" "$top/cmake/mingw-w64.cmake"; } | sha256sum | cut -c1-16)
prefix=$root/mingw-$key

if [ -f "$prefix/.complete" ]; then
  say "reusing $prefix"
  echo "$prefix"
  exit 0
fi

say "building into $prefix (sources: ${versions[*]})"
rm -rf "$prefix" "$root/work-$key"
work=$root/work-$key
mkdir -p "$work/src" "$prefix"
start=$SECONDS

# --- fetch and unpack (Debian's patches applied by dpkg-source)
(cd "$work/src" && apt-get "${apt_opts[@]}" -qq source --download-only --only-source "${sources[@]}" \
   >"$work/fetch.log" 2>&1) || { cat "$work/fetch.log" >&2; die "fetching the sources failed"; }
srcdir() {
  local dsc
  dsc=$(ls "$work/src/$1"_*.dsc | head -1)
  local dir=$work/src/$1
  [ -d "$dir" ] || dpkg-source --no-check -x "$dsc" "$dir" >/dev/null
  echo "$dir"
}

export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH=
cc=$triple-gcc-posix
cxx=$triple-g++-posix
cmake_common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" -DDEMO_MINGW_PREFIX="$prefix"
              -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF
              -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_POLICY_DEFAULT_CMP0077=NEW)
cmake_lib() { # name, source dir, extra options...
  local name=$1 dir=$2; shift 2
  cmake -S "$dir" -B "$work/build-$name" "${cmake_common[@]}" "$@" >"$work/$name.log" 2>&1 &&
    cmake --build "$work/build-$name" -j "$jobs" >>"$work/$name.log" 2>&1 &&
    cmake --install "$work/build-$name" >>"$work/$name.log" 2>&1 ||
    { tail -n 40 "$work/$name.log" >&2; die "$name failed (log: $work/$name.log)"; }
}
timed() { local t=$SECONDS; "$1"; say "$2: $((SECONDS - t)) s"; }

build_zlib() {
  local d; d=$(srcdir zlib)
  (cd "$d" && CHOST=$triple CC=$cc AR=$triple-ar RANLIB=$triple-ranlib CFLAGS=-O2 \
     ./configure --static --prefix="$prefix" && make -j "$jobs" libz.a && make install) \
     >"$work/zlib.log" 2>&1 || { tail -n 40 "$work/zlib.log" >&2; die "zlib failed"; }
}
build_png() {
  cmake_lib libpng "$(srcdir libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_TOOLS=OFF
}
build_ogg()      { cmake_lib libogg "$(srcdir libogg)" -DINSTALL_DOCS=OFF; }
build_vorbis()   { cmake_lib libvorbis "$(srcdir libvorbis)"; }
build_pugixml()  { cmake_lib pugixml "$(srcdir pugixml)" -DPUGIXML_BUILD_TESTS=OFF; }
build_freetype() {
  cmake_lib freetype "$(srcdir freetype)" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}
build_sdl2() {
  cmake_lib libsdl2 "$(srcdir libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
  # The program has its own entry point and is a console program (its
  # options and errors are read there): not SDL2main's WinMain, not -mwindows.
  sed -i -e 's/ *-lSDL2main//g' -e 's/ *-mwindows//g' -e 's/ *-Dmain=SDL_main//g' "$prefix/lib/pkgconfig/sdl2.pc"
}
build_googletest() {
  cmake_lib googletest "$(srcdir googletest)" -Dgtest_disable_pthreads=OFF -DINSTALL_GTEST=ON
}
build_openmpt() {
  local d; d=$(srcdir libopenmpt)
  (cd "$d" && mkdir -p build-mingw && cd build-mingw &&
   CFLAGS=-O2 CXXFLAGS=-O2 ../configure --host=$triple CC=$cc CXX=$cxx --prefix="$prefix" \
     --disable-shared --enable-static --disable-openmpt123 --disable-examples --disable-tests \
     --disable-doxygen-doc --without-mpg123 --without-portaudio --without-portaudiocpp \
     --without-sndfile --without-flac --without-pulseaudio &&
   make -j "$jobs" && make install) >"$work/libopenmpt.log" 2>&1 ||
   { tail -n 40 "$work/libopenmpt.log" >&2; die "libopenmpt failed (log: $work/libopenmpt.log)"; }
}
build_spng() {
  local d; d=$(srcdir libspng)
  cat >"$work/meson-cross.ini" <<EOF
[binaries]
c = '$cc'
cpp = '$cxx'
ar = '$triple-ar'
strip = '$triple-strip'
pkgconfig = 'pkg-config'
windres = '$triple-windres'
[properties]
pkg_config_libdir = '$prefix/lib/pkgconfig'
[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
  (meson setup "$work/build-spng" "$d" --cross-file "$work/meson-cross.ini" --prefix "$prefix" \
     --libdir lib --buildtype release -Ddefault_library=static -Dstatic_zlib=true \
     -Dbuild_examples=false &&
   meson compile -C "$work/build-spng" -j "$jobs" && meson install -C "$work/build-spng") \
   >"$work/libspng.log" 2>&1 || { tail -n 40 "$work/libspng.log" >&2; die "libspng failed"; }
}
build_gif() {
  local d; d=$(srcdir giflib)
  (cd "$d" && make -j "$jobs" libgif.a CC=$cc AR=$triple-ar CFLAGS="-O2 -std=gnu99 -Wall" &&
   install -D -m 644 libgif.a "$prefix/lib/libgif.a" &&
   install -D -m 644 gif_lib.h "$prefix/include/gif_lib.h") >"$work/giflib.log" 2>&1 ||
   { tail -n 40 "$work/giflib.log" >&2; die "giflib failed"; }
}

timed build_zlib zlib
timed build_png libpng
timed build_ogg libogg
timed build_vorbis libvorbis
timed build_pugixml pugixml
timed build_gif giflib
timed build_spng libspng
timed build_freetype freetype
timed build_googletest googletest
timed build_sdl2 SDL2
timed build_openmpt libopenmpt

printf '%s\n' "${versions[@]}" > "$prefix/SOURCES"
echo "$toolchain_id" >> "$prefix/SOURCES"
touch "$prefix/.complete"
rm -rf "$work"
say "done in $((SECONDS - start)) s"
echo "$prefix"
