# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads, so
# std::thread and std::mutex work). The libraries come from one static prefix
# made by scripts/windows-deps.sh: pass it as -DDEMO_MINGW_PREFIX=<dir> or in
# the environment variable of the same name.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(DEMO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DEMO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DEMO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DEMO_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${DEMO_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${DEMO_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT DEMO_MINGW_PREFIX AND DEFINED ENV{DEMO_MINGW_PREFIX})
  set(DEMO_MINGW_PREFIX $ENV{DEMO_MINGW_PREFIX})
endif()
# try_compile projects see only what is forwarded.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DEMO_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${DEMO_MINGW_TRIPLE} ${DEMO_MINGW_PREFIX})
set(CMAKE_PREFIX_PATH ${DEMO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the prefix's .pc files, with the flags a static link
# needs (Libs.private).
if(DEMO_MINGW_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} ${DEMO_MINGW_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(PKG_CONFIG_ARGN --static)

# Test programs run under Wine.
find_program(DEMO_WINE NAMES wine)
if(DEMO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DEMO_WINE})
endif()

# -O2 as Debian builds its packages; GCC 12 at -O3 reports false -Wrestrict
# inside std::string, which DEMO_WERROR would turn into errors.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "")
