#!/usr/bin/env bash
# Builds the libraries of the portable Linux program as static, position-
# independent libraries from Debian's source packages, compiled by clang
# against the Debian 11 root of scripts/bullseye-root.sh (glibc 2.31), into
# one prefix outside the clone. Prints the root and the prefix on its last
# two lines.
#
# SDL2 keeps Debian's choice of loading the display and sound systems (X11,
# Wayland, KMS/DRM, PulseAudio, ALSA) at run time, so the program needs none
# of them to start. The prefix is keyed like the Windows libraries' (source
# versions, the compiler, the root, this script and the toolchain file) and
# reused; its root is $DEMO_PORTABLE_CACHE, by default
# /var/cache/hero-of-fools. Needs root (for the Debian 11 root) and the
# packages in DEMO_RELEASE_PACKAGES (scripts/packages.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${DEMO_JOBS:-$(nproc 2>/dev/null || echo 2)}

sources=(zlib libogg libvorbis libopenmpt libspng giflib freetype libsdl2 libglu)
# Debian's changes to GLU are its packaging alone, and an archive may lack
# that part (a 404 here): then the upstream tarball of the same source
# package is built.
packaging_optional=libglu

say() { echo "portable-deps: $*" >&2; }
die() { say "error: $*"; exit 1; }

cache=${DEMO_PORTABLE_CACHE:-/var/cache/hero-of-fools}
mkdir -p "$cache"
for tool in clang clang++ apt-get dpkg-source meson cmake make; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/packages.sh lists the release's packages)"
done
sysroot=$(DEMO_ROOTS_CACHE=$cache "$top/scripts/bullseye-root.sh" build | tail -n 1)

exec 9>"$cache/.portable.lock"
flock 9

. "$top/scripts/debian-sources.sh"
debian_sources_init "$cache/apt-portable"
versions=()
for s in "${sources[@]}"; do versions+=("$(debian_source_dsc "$s")"); done

toolchain_id=$({ clang --version | head -1; cmake --version | head -1; meson --version; basename "$sysroot"; } |
               tr '\n' ' ')
key=$({ printf '%s\n' "${versions[@]}"; echo "$toolchain_id"
        cat "$0" "$top/cmake/portable-linux.cmake"; } | sha256sum | cut -c1-16)
prefix=$cache/portable-$key
if [ -f "$prefix/.complete" ]; then
  say "reusing $prefix"
  echo "$sysroot"
  echo "$prefix"
  exit 0
fi

say "building into $prefix (sources: ${versions[*]})"
work=$cache/portable-work-$key
rm -rf "$prefix" "$work"
mkdir -p "$work/src" "$prefix"
start=$SECONDS
whole=()
for s in "${sources[@]}"; do [ "$s" = "$packaging_optional" ] || whole+=("$s"); done
debian_sources_fetch "$work/src" "${whole[@]}"
(cd "$work/src" && apt-get "${debian_apt_opts[@]}" -qq source --download-only --only-source "$packaging_optional" \
   >>"$work/src/fetch.log" 2>&1) || true
srcdir() {
  if [ "$1" = "$packaging_optional" ] && ! ls "$work/src/$1"_*.diff.gz "$work/src/$1"_*.debian.tar.* >/dev/null 2>&1
  then
    local orig
    orig=$(ls "$work/src/$1"_*.orig.tar.* 2>/dev/null | head -n 1)
    [ -n "$orig" ] || die "no source of $1 could be fetched"
    if [ ! -d "$work/src/$1" ]; then
      mkdir -p "$work/src/$1" && tar -xf "$orig" -C "$work/src/$1" --strip-components=1
    fi
    echo "$work/src/$1"
  else
    debian_source_unpack "$work/src" "$1"
  fi
}

export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:$sysroot/usr/lib/x86_64-linux-gnu/pkgconfig:$sysroot/usr/share/pkgconfig
export PKG_CONFIG_PATH=
cc="clang --target=x86_64-linux-gnu --sysroot=$sysroot"
cxx="clang++ --target=x86_64-linux-gnu --sysroot=$sysroot"
# Position-independent (the audio library is a shared object) and free of
# the work folder's path.
flags="-O2 -fPIC -ffile-prefix-map=$work=."
cmake_common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/portable-linux.cmake" -DDEMO_PORTABLE_ROOT="$sysroot"
              -DDEMO_PORTABLE_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
              -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_INSTALL_LIBDIR=lib
              -DCMAKE_POLICY_DEFAULT_CMP0077=NEW "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags")
cmake_lib() { # name, source dir, extra options...
  local name=$1 dir=$2; shift 2
  cmake -S "$dir" -B "$work/build-$name" "${cmake_common[@]}" "$@" >"$work/$name.log" 2>&1 &&
    cmake --build "$work/build-$name" -j "$jobs" >>"$work/$name.log" 2>&1 &&
    cmake --install "$work/build-$name" >>"$work/$name.log" 2>&1 ||
    { tail -n 40 "$work/$name.log" >&2; die "$name failed (log: $work/$name.log)"; }
}
meson_lib() { # name, source dir, extra options...
  local name=$1 dir=$2; shift 2
  cat >"$work/meson-native.ini" <<EOF
[binaries]
c = ['clang', '--target=x86_64-linux-gnu', '--sysroot=$sysroot']
cpp = ['clang++', '--target=x86_64-linux-gnu', '--sysroot=$sysroot']
[built-in options]
c_args = ['-fPIC', '-ffile-prefix-map=$work=.']
cpp_args = ['-fPIC', '-ffile-prefix-map=$work=.']
EOF
  (meson setup "$work/build-$name" "$dir" --native-file "$work/meson-native.ini" --prefix "$prefix" \
     --libdir lib --buildtype release -Ddefault_library=static "$@" &&
   meson compile -C "$work/build-$name" -j "$jobs" && meson install -C "$work/build-$name") \
   >"$work/$name.log" 2>&1 || { tail -n 40 "$work/$name.log" >&2; die "$name failed (log: $work/$name.log)"; }
}
timed() { local t=$SECONDS; "$1"; say "$2: $((SECONDS - t)) s"; }

build_zlib() {
  local d; d=$(srcdir zlib)
  (cd "$d" && CC=$cc CFLAGS="$flags" ./configure --static --prefix="$prefix" && make -j "$jobs" libz.a &&
   make install) >"$work/zlib.log" 2>&1 || { tail -n 40 "$work/zlib.log" >&2; die "zlib failed"; }
}
build_ogg()      { cmake_lib libogg "$(srcdir libogg)" -DINSTALL_DOCS=OFF; }
build_vorbis()   { cmake_lib libvorbis "$(srcdir libvorbis)"; }
build_freetype() {
  cmake_lib freetype "$(srcdir freetype)" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}
build_spng()     { meson_lib libspng "$(srcdir libspng)" -Dstatic_zlib=true -Dbuild_examples=false; }
build_glu()      { meson_lib libglu "$(srcdir libglu)" -Dgl_provider=gl; }
build_gif() {
  local d; d=$(srcdir giflib)
  (cd "$d" && make -j "$jobs" libgif.a CC="$cc" CFLAGS="$flags -std=gnu99 -Wall" &&
   install -D -m 644 libgif.a "$prefix/lib/libgif.a" &&
   install -D -m 644 gif_lib.h "$prefix/include/gif_lib.h") >"$work/giflib.log" 2>&1 ||
   { tail -n 40 "$work/giflib.log" >&2; die "giflib failed"; }
}
build_sdl2() {
  # Debian's own choice of back ends, each loaded when it is used; nothing
  # the bare system lacks is linked. The protocol code comes from the root's
  # own wayland-scanner: a newer one's calls are not in Debian 11's
  # libwayland.
  cmake_lib libsdl2 "$(srcdir libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_STATIC_PIC=ON -DSDL_TEST=OFF \
    -DSDL_X11=ON -DSDL_X11_SHARED=ON -DSDL_WAYLAND=ON -DSDL_WAYLAND_SHARED=ON -DSDL_WAYLAND_LIBDECOR=OFF \
    -DSDL_KMSDRM=ON -DSDL_KMSDRM_SHARED=ON -DSDL_PULSEAUDIO=ON -DSDL_PULSEAUDIO_SHARED=ON \
    -DSDL_ALSA=ON -DSDL_ALSA_SHARED=ON -DSDL_PIPEWIRE=OFF -DSDL_JACK=OFF -DSDL_SNDIO=OFF -DSDL_ESD=OFF \
    -DSDL_ARTS=OFF -DSDL_NAS=OFF -DSDL_LIBSAMPLERATE=OFF -DSDL_IBUS=OFF -DSDL_RPATH=OFF \
    -DWAYLAND_SCANNER="$sysroot/usr/bin/wayland-scanner"
  # Every back end must be loaded at run time, never linked.
  if grep -E -- '-l(X11|wayland|pulse|asound|drm|gbm|xkbcommon)' "$prefix/lib/pkgconfig/sdl2.pc" >&2; then
    die "SDL2 links a display or sound system instead of loading it"
  fi
}
build_openmpt() {
  local d; d=$(srcdir libopenmpt)
  (cd "$d" && mkdir -p build-portable && cd build-portable &&
   CFLAGS="$flags" CXXFLAGS="$flags" ../configure CC="$cc" CXX="$cxx" --prefix="$prefix" \
     --disable-shared --enable-static --disable-openmpt123 --disable-examples --disable-tests \
     --disable-doxygen-doc --without-mpg123 --without-portaudio --without-portaudiocpp \
     --without-sndfile --without-flac --without-pulseaudio &&
   make -j "$jobs" && make install) >"$work/libopenmpt.log" 2>&1 ||
   { tail -n 40 "$work/libopenmpt.log" >&2; die "libopenmpt failed (log: $work/libopenmpt.log)"; }
}

timed build_zlib zlib
timed build_ogg libogg
timed build_vorbis libvorbis
timed build_gif giflib
timed build_spng libspng
timed build_glu GLU
timed build_freetype freetype
timed build_sdl2 SDL2
timed build_openmpt libopenmpt

printf '%s\n' "${versions[@]}" > "$prefix/SOURCES"
echo "$toolchain_id" >> "$prefix/SOURCES"
touch "$prefix/.complete"
rm -rf "$work"
say "done in $((SECONDS - start)) s"
echo "$sysroot"
echo "$prefix"
