# The display seam: the SDL2 backend (the default) and the fake the shell's
# tests run against.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
find_package(OpenGL REQUIRED)

# In the browser SDL2's emscripten back end draws into the page's canvas;
# the run loop and the show's end are the page's (display_web.cpp).
add_library(platform_display STATIC ${CMAKE_CURRENT_LIST_DIR}/display_sdl.cpp)
if(EMSCRIPTEN)
  target_sources(platform_display PRIVATE ${CMAKE_CURRENT_LIST_DIR}/display_web.cpp ${CMAKE_CURRENT_LIST_DIR}/gl_web.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/canvas_web.cpp)
  # WebGL's differences from desktop GL (gl_web.cpp).
  target_link_options(platform_display INTERFACE -Wl,--wrap=glBindTexture,--wrap=glGetIntegerv,--wrap=glHint,--wrap=glTexParameteri,--wrap=glGetError)
endif()
target_link_libraries(platform_display PUBLIC PkgConfig::SDL2 OpenGL::GL)
# The window's class: the installed name, which the desktop entry names.
target_compile_definitions(platform_display PRIVATE DEMO_WINDOW_CLASS="${DEMO_INSTALL_NAME}")
# X11: the window manager's full-screen state is set on the window directly.
if(NOT WIN32 AND NOT EMSCRIPTEN)
  find_package(X11 REQUIRED)
  target_link_libraries(platform_display PRIVATE X11::X11)
endif()

add_library(platform_display_fake STATIC ${CMAKE_CURRENT_LIST_DIR}/display_fake.cpp)
target_link_libraries(platform_display_fake PUBLIC platform_display)
