# Debian packages, shared by scripts/show and scripts/test. Sourced, not run.

# What the build and the show need.
DEMO_BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libgl-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libopenmpt-dev libvorbis-dev libogg-dev
  libspng-dev libgif-dev libpng-dev libfreetype-dev libpugixml-dev libx11-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
)

# What only the tests, the fuzzers and the benchmarks need.
DEMO_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool imagemagick x11-apps x11-utils
  pulseaudio pulseaudio-utils sox
)

# What the Debian package needs besides the build's packages (scripts/package)
# and its checks in the test command (tests/package/installed_show.sh).
DEMO_PACKAGE_PACKAGES=(
  debhelper dpkg-dev help2man git lintian appstream desktop-file-utils
)

# What the Windows cross build needs (scripts/windows, scripts/windows-deps.sh):
# mingw-w64 with posix threads, the tools that build the libraries from
# Debian's source packages, and zip.
DEMO_WINDOWS_BUILD_PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  meson dpkg-dev debian-archive-keyring zip
)

# What running the Windows build under Wine needs; Wine only recommends the GL
# and X libraries, so they are named.
DEMO_WINDOWS_TEST_PACKAGES=(
  wine wine64 libgl1 libgl1-mesa-dri libxcursor1 libxi6 libxinerama1 libxrandr2
)

# What the browser build needs (scripts/web, scripts/web-deps.sh): Debian's
# emscripten (which brings node), the tools that fetch Debian's source
# packages, and Python for serving the page; and for its tests the three
# browser engines: Chromium, Firefox ESR and WebKitGTK (driven from Python
# through GObject introspection), the last two under Xvfb.
DEMO_WEB_BUILD_PACKAGES=(
  emscripten dpkg-dev debian-archive-keyring ninja-build python3
)
DEMO_WEB_TEST_PACKAGES=(
  chromium firefox-esr python3-gi gir1.2-webkit2-4.1 gir1.2-gtk-3.0 xvfb xauth
)

# What the release needs besides the Windows and browser builds'
# (scripts/release): the Debian 11 root (debootstrap), clang for the portable
# Linux program, FFmpeg's command line for the screenshot, diffoscope for the
# package's reproducibility check; and what its tests add.
DEMO_RELEASE_PACKAGES=(
  debootstrap clang ffmpeg meson binutils
)
DEMO_RELEASE_TEST_PACKAGES=(
  chromium firefox-esr diffoscope-minimal unzip
)

# Installs whatever of the given packages is missing; runs `apt-get update`
# once, and only when something is missing.
demo_install_packages() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo=(sudo); else
      echo "error: these Debian packages are missing and we are not root: ${missing[*]}" >&2
      return 1
    fi
  fi
  "${sudo[@]}" apt-get update -qq || return 1
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" || return 1
}
