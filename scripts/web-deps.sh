#!/usr/bin/env bash
# Builds the libraries of the browser build (SDL2, zlib, libogg, libvorbis,
# libvorbisfile, libopenmpt, libspng, giflib, FreeType) as static WebAssembly
# libraries with Debian's emscripten, from Debian's source packages, into one
# prefix outside the clone, and prints that prefix on its last line.
#
# No emscripten port is fetched and no configure script runs: each library's
# own source list is compiled directly (SDL2 ships its emscripten
# configuration header; the few generated headers are written here), which
# spares the minutes of compiler probing that configuring under emscripten
# costs. Only what the show links is built.
#
# The prefix is keyed by the source versions, the toolchain's versions and
# this script's hash: a second run with the same key reuses it. Its root is
# $DEMO_WEB_CACHE, by default /var/cache/hero-of-fools (or
# ~/.cache/hero-of-fools when that is not writable). Sources come only from
# the machine's own Debian archive (scripts/debian-sources.sh). Needs: the
# packages in DEMO_WEB_BUILD_PACKAGES (scripts/packages.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${DEMO_JOBS:-$(nproc 2>/dev/null || echo 2)}

sources=(zlib libogg libvorbis libopenmpt libspng giflib freetype libsdl2)

say() { echo "web-deps: $*" >&2; }
die() { say "error: $*"; exit 1; }

root=${DEMO_WEB_CACHE:-/var/cache/hero-of-fools}
if ! mkdir -p "$root" 2>/dev/null || [ ! -w "$root" ]; then
  [ -n "${DEMO_WEB_CACHE:-}" ] && die "cache folder $root is not writable"
  root=${XDG_CACHE_HOME:-$HOME/.cache}/hero-of-fools
  mkdir -p "$root"
fi
for tool in emcc em++ emar apt-get dpkg-source ninja; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/packages.sh lists the web build packages)"
done

# One run at a time per cache root; the apt state is this script's own, so
# that the Windows libraries' script can run beside it.
exec 9>"$root/.lock-web"
flock 9
. "$top/scripts/debian-sources.sh"
debian_sources_init "$root/apt-web"

versions=()
for s in "${sources[@]}"; do
  versions+=("$(debian_source_dsc "$s")")
done
toolchain_id=$({ emcc --version | head -1
                 dpkg-query -W -f='${Package} ${Version}\n' emscripten clang-14 lld-14 binaryen 2>/dev/null || true
               } | tr '\n' ' ')
key=$({ printf '%s\n' "${versions[@]}"; echo "$toolchain_id"; cat "$0" "$top/scripts/debian-sources.sh"; } \
      | sha256sum | cut -c1-16)
prefix=$root/wasm-$key

if [ -f "$prefix/.complete" ]; then
  say "reusing $prefix"
  echo "$prefix"
  exit 0
fi

say "building into $prefix (sources: ${versions[*]})"
work=$root/work-wasm-$key
rm -rf "$prefix" "$work"
mkdir -p "$work/src" "$prefix/include" "$prefix/lib/pkgconfig"
start=$SECONDS
debian_sources_fetch "$work/src" "${sources[@]}"
srcdir() { debian_source_unpack "$work/src" "$1"; }

cflags=(-O2 -g0)

# compile_lib NAME DIR FLAG... -- SOURCE...: compiles the sources (relative to
# DIR) in parallel through a generated Ninja file and archives them as
# $prefix/lib/libNAME.a.
compile_lib() {
  local name=$1 dir=$2; shift 2
  local flags=() src obj objs=() n=0
  while [ "$1" != -- ]; do flags+=("$1"); shift; done
  shift
  local b=$work/build-$name
  mkdir -p "$b"
  {
    echo "rule cc"
    echo "  command = emcc ${cflags[*]} ${flags[*]} -c \$in -o \$out"
    echo "rule cxx"
    echo "  command = em++ ${cflags[*]} ${flags[*]} -c \$in -o \$out"
    echo "rule ar"
    echo "  command = rm -f \$out && emar rcs \$out \$in"
    for src in "$@"; do
      n=$((n + 1))
      obj=$b/$n-$(basename "${src%.*}").o
      objs+=("$obj")
      case $src in
        *.cpp) echo "build $obj: cxx $dir/$src" ;;
        *) echo "build $obj: cc $dir/$src" ;;
      esac
    done
    echo "build $prefix/lib/lib$name.a: ar ${objs[*]}"
  } > "$b/build.ninja"
  ninja -C "$b" -j "$jobs" >"$work/$name.log" 2>&1 ||
    { tail -n 40 "$work/$name.log" >&2; die "$name failed (log: $work/$name.log)"; }
}
# The .c and .cpp entries of an automake variable (NAME += file lines or a
# NAME = list over continued lines).
automake_sources() { # file variable
  sed -n -e ":a" -e "/\\\\\$/N; s/\\\\\n//; ta" -e "s/^$2 *+\?= *//p" "$1" | tr ' \t' '\n\n' | grep -E '\.(c|cpp)$' || true
}
pc_file() { # name description version libs [requires]
  cat >"$prefix/lib/pkgconfig/$1.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: $1
Description: $2
Version: $3
Requires.private: ${5:-}
Libs: -L\${libdir} $4
Cflags: -I\${includedir}
EOF
}
timed() { local t=$SECONDS; "$1"; say "$2: $((SECONDS - t)) s"; }

build_zlib() {
  local d; d=$(srcdir zlib)
  compile_lib z "$d" -DHAVE_UNISTD_H -DHAVE_STDARG_H -- adler32.c compress.c crc32.c deflate.c gzclose.c \
    gzlib.c gzread.c gzwrite.c infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c
  install -m 644 "$d/zlib.h" "$d/zconf.h" "$prefix/include/"
  pc_file zlib "zlib compression library" "$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$d/zlib.h")" -lz
}
build_ogg() {
  local d; d=$(srcdir libogg)
  mkdir -p "$prefix/include/ogg"
  sed -e 's/@INCLUDE_INTTYPES_H@/1/; s/@INCLUDE_STDINT_H@/1/; s/@INCLUDE_SYS_TYPES_H@/1/' \
      -e 's/@SIZE16@/int16_t/; s/@USIZE16@/uint16_t/; s/@SIZE32@/int32_t/; s/@USIZE32@/uint32_t/' \
      -e 's/@SIZE64@/int64_t/; s/@USIZE64@/uint64_t/' \
      "$d/include/ogg/config_types.h.in" >"$prefix/include/ogg/config_types.h"
  install -m 644 "$d/include/ogg/ogg.h" "$d/include/ogg/os_types.h" "$prefix/include/ogg/"
  compile_lib ogg "$d" -I"$prefix/include" -- src/bitwise.c src/framing.c
  pc_file ogg "Ogg bitstream library" 1.3.5 -logg
}
build_vorbis() {
  local d; d=$(srcdir libvorbis)
  mapfile -t files < <(automake_sources "$d/lib/Makefile.am" libvorbis_la_SOURCES)
  compile_lib vorbis "$d/lib" -I"$d/include" -I"$d/lib" -I"$prefix/include" -- "${files[@]}"
  compile_lib vorbisfile "$d/lib" -I"$d/include" -I"$prefix/include" -- vorbisfile.c
  mkdir -p "$prefix/include/vorbis"
  install -m 644 "$d/include/vorbis/codec.h" "$d/include/vorbis/vorbisfile.h" "$prefix/include/vorbis/"
  pc_file vorbis "vorbis audio codec" 1.3.7 -lvorbis ogg
  pc_file vorbisfile "vorbisfile" 1.3.7 -lvorbisfile vorbis
}
build_openmpt() {
  local d; d=$(srcdir libopenmpt)
  local files=() v
  for v in MPT_FILES_COMMON MPT_FILES_SOUNDBASE MPT_FILES_SOUNDLIB MPT_FILES_SOUNDDSP libopenmpt_la_SOURCES; do
    mapfile -t -O ${#files[@]} files < <(automake_sources "$d/Makefile.am" $v)
  done
  # Only the module player: no compressed sample formats (the show's module
  # has none), so none of the codec libraries is pulled in.
  compile_lib openmpt "$d" -std=c++17 -fvisibility=hidden -DLIBOPENMPT_BUILD -I"$d/build/svn_version" \
    -I"$d" -I"$d/src" -I"$d/common" -- "${files[@]}"
  mkdir -p "$prefix/include/libopenmpt"
  install -m 644 "$d"/libopenmpt/libopenmpt{.h,_config.h,_version.h,_ext.h,_stream_callbacks_buffer.h} \
    "$prefix/include/libopenmpt/"
  pc_file libopenmpt "Tracker module player based on OpenMPT" 0.6.9 "-lopenmpt"
}
build_spng() {
  local d; d=$(srcdir libspng)
  compile_lib spng "$d" -DSPNG_STATIC -I"$prefix/include" -- spng/spng.c
  install -m 644 "$d/spng/spng.h" "$prefix/include/"
  pc_file spng "PNG decoding and encoding library" 0.7.3 -lspng zlib
}
build_gif() {
  local d; d=$(srcdir giflib)
  mapfile -t files < <(automake_sources "$d/Makefile" SOURCES)
  compile_lib gif "$d" -std=gnu99 -- "${files[@]}"
  install -m 644 "$d/gif_lib.h" "$prefix/include/"
}
build_freetype() {
  local d; d=$(srcdir freetype)
  # The modules a TrueType font needs, hinted or auto-hinted, rendered in
  # grey or in one bit: FreeType's documented way to a smaller library
  # (docs/INSTALL.ANY, FT_CONFIG_MODULES_H).
  cat >"$work/ftmodule.h" <<'EOF'
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, psnames_module_class )
FT_USE_MODULE( FT_Module_Class, pshinter_module_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
FT_USE_MODULE( FT_Renderer_Class, ft_raster1_renderer_class )
EOF
  compile_lib freetype "$d" -DFT2_BUILD_LIBRARY "-DFT_CONFIG_MODULES_H='<ftmodule.h>'" -I"$work" \
    -DFT_CONFIG_OPTION_SYSTEM_ZLIB -I"$d/include" -I"$prefix/include" -- \
    src/base/ftsystem.c src/base/ftinit.c src/base/ftdebug.c src/base/ftbase.c src/base/ftbbox.c \
    src/base/ftglyph.c src/base/ftbitmap.c src/autofit/autofit.c src/truetype/truetype.c \
    src/sfnt/sfnt.c src/psnames/psnames.c src/pshinter/pshinter.c src/smooth/smooth.c \
    src/raster/raster.c src/gzip/ftgzip.c
  mkdir -p "$prefix/include/freetype2"
  cp -r "$d/include/freetype" "$d/include/ft2build.h" "$prefix/include/freetype2/"
  cat >"$prefix/lib/pkgconfig/freetype2.pc" <<EOF
prefix=$prefix
Name: FreeType 2
Description: A free, high-quality, and portable font engine.
Version: 24.3.18
Requires.private: zlib
Libs: -L\${prefix}/lib -lfreetype
Cflags: -I\${prefix}/include/freetype2
EOF
}
build_sdl2() {
  local d; d=$(srcdir libsdl2)
  # SDL's own source list for emscripten (its CMakeLists.txt), configured by
  # the SDL_config_emscripten.h it ships: no threads, the browser's video,
  # audio, joystick, power, file system and locale.
  local dirs=(src src/atomic src/audio src/cpuinfo src/dynapi src/events src/file src/joystick src/haptic
              src/hidapi src/libm src/locale src/misc src/power src/render 'src/render/*' src/sensor src/stdlib
              src/thread src/timer src/video src/video/yuv2rgb
              src/misc/emscripten src/audio/emscripten src/audio/disk src/audio/dummy
              src/filesystem/emscripten src/joystick/emscripten src/power/emscripten src/locale/emscripten
              src/timer/unix src/video/emscripten src/haptic/dummy src/sensor/dummy src/loadso/dlopen
              src/thread/generic)
  local files=() dir
  for dir in "${dirs[@]}"; do
    for f in "$d"/$dir/*.c; do [ -f "$f" ] && files+=("${f#$d/}"); done
  done
  compile_lib SDL2 "$d" -I"$d/include" -Wno-warn-absolute-paths -fno-strict-aliasing -- "${files[@]}"
  mkdir -p "$prefix/include/SDL2"
  install -m 644 "$d"/include/*.h "$prefix/include/SDL2/"
  cat >"$prefix/lib/pkgconfig/sdl2.pc" <<EOF
prefix=$prefix
Name: sdl2
Description: Simple DirectMedia Layer
Version: 2.26.5
Libs: -L\${prefix}/lib -lSDL2
Cflags: -I\${prefix}/include/SDL2
EOF
}

timed build_zlib zlib
timed build_ogg libogg
timed build_vorbis libvorbis
timed build_gif giflib
timed build_spng libspng
timed build_freetype freetype
timed build_sdl2 SDL2
timed build_openmpt libopenmpt

printf '%s\n' "${versions[@]}" > "$prefix/SOURCES"
echo "$toolchain_id" >> "$prefix/SOURCES"
touch "$prefix/.complete"
rm -rf "$work"
say "done in $((SECONDS - start)) s"
echo "$prefix"
