# The offscreen GL context (Mesa EGL surfaceless): the video capture and the
# frame tests draw through it.
find_package(OpenGL REQUIRED)
add_library(platform_offscreen_gl STATIC ${CMAKE_CURRENT_LIST_DIR}/offscreen_gl.cpp)
target_link_libraries(platform_offscreen_gl PUBLIC EGL OpenGL::GL ${CMAKE_DL_LIBS})
