# The portable Linux program: clang compiles against a Debian 11 root
# (glibc 2.31, and GCC 10's C++ library, which was built against that glibc)
# made by scripts/bullseye-root.sh, so that the program asks for no symbol
# newer than glibc 2.31; the C++ library and libgcc are linked statically and
# the show's libraries come from one static prefix made by
# scripts/portable-deps.sh. Pass -DDEMO_PORTABLE_ROOT=<root> and
# -DDEMO_PORTABLE_PREFIX=<prefix> (or the environment variables of the same
# names).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
foreach(name DEMO_PORTABLE_ROOT DEMO_PORTABLE_PREFIX)
  if(NOT ${name} AND DEFINED ENV{${name}})
    set(${name} $ENV{${name}})
  endif()
endforeach()
# try_compile projects see only what is forwarded.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DEMO_PORTABLE_ROOT DEMO_PORTABLE_PREFIX)

set(CMAKE_SYSROOT ${DEMO_PORTABLE_ROOT})
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET x86_64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET x86_64-linux-gnu)

set(CMAKE_FIND_ROOT_PATH ${DEMO_PORTABLE_PREFIX})
set(CMAKE_PREFIX_PATH ${DEMO_PORTABLE_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config reads the prefix's .pc files (with the flags a static link
# needs), then the root's.
if(DEMO_PORTABLE_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR}
      "${DEMO_PORTABLE_PREFIX}/lib/pkgconfig:${DEMO_PORTABLE_ROOT}/usr/lib/x86_64-linux-gnu/pkgconfig:${DEMO_PORTABLE_ROOT}/usr/share/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(PKG_CONFIG_ARGN --static)

# libGL.so.1, which every GL driver's system has (GLVND's libOpenGL.so.0 is
# a package of its own); GLU comes static from the prefix.
set(OpenGL_GL_PREFERENCE LEGACY)
if(DEMO_PORTABLE_PREFIX)
  set(OPENGL_glu_LIBRARY ${DEMO_PORTABLE_PREFIX}/lib/libGLU.a CACHE FILEPATH "")
endif()

# The C++ library and libgcc inside the program: the system's may be older.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "")
