# The browser build: Debian's emscripten (WebAssembly, WebGL 2 through
# emscripten's legacy GL emulation), with the static libraries of one prefix
# made by scripts/web-deps.sh: pass it as -DDEMO_WEB_PREFIX=<dir> or in the
# environment variable of the same name. No emscripten port is used.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

if(NOT DEMO_WEB_PREFIX AND DEFINED ENV{DEMO_WEB_PREFIX})
  set(DEMO_WEB_PREFIX $ENV{DEMO_WEB_PREFIX})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DEMO_WEB_PREFIX)
list(APPEND CMAKE_FIND_ROOT_PATH ${DEMO_WEB_PREFIX})
list(APPEND CMAKE_PREFIX_PATH ${DEMO_WEB_PREFIX})

# pkg-config reads only the prefix's .pc files.
if(DEMO_WEB_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} ${DEMO_WEB_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(PKG_CONFIG_ARGN --static)

# Test programs run under node (Debian's, with its own module path).
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/node;--no-experimental-fetch)

# The prefix's headers as the system's would be (<SDL2/SDL.h>, <zlib.h>).
if(DEMO_WEB_PREFIX)
  string(APPEND CMAKE_C_FLAGS_INIT " -isystem ${DEMO_WEB_PREFIX}/include")
  string(APPEND CMAKE_CXX_FLAGS_INIT " -isystem ${DEMO_WEB_PREFIX}/include")
endif()
# SDL2's headers before the SDL 1 headers emscripten puts on every compiler's
# path (<SDL.h>): -I comes before any system folder.
if(DEMO_WEB_PREFIX)
  string(APPEND CMAKE_C_FLAGS_INIT " -I${DEMO_WEB_PREFIX}/include/SDL2")
  string(APPEND CMAKE_CXX_FLAGS_INIT " -I${DEMO_WEB_PREFIX}/include/SDL2")
endif()
# emcc's JavaScript passes run under node and need Debian's acorn, which a
# node from elsewhere does not find by itself.
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
