# Non-blocking client sockets (the editor link's): POSIX sockets, Winsock 2 on
# Windows, or the browser's WebSocket.
if(EMSCRIPTEN)
  add_library(platform_sockets STATIC ${CMAKE_CURRENT_LIST_DIR}/sockets_web.cpp)
  target_link_options(platform_sockets INTERFACE -lwebsocket.js)
elseif(WIN32)
  add_library(platform_sockets STATIC ${CMAKE_CURRENT_LIST_DIR}/sockets_win.cpp)
  target_link_libraries(platform_sockets PUBLIC platform_text ws2_32)
else()
  find_package(Threads REQUIRED)
  add_library(platform_sockets STATIC ${CMAKE_CURRENT_LIST_DIR}/sockets_posix.cpp)
  # The name lookup's thread.
  target_link_libraries(platform_sockets PUBLIC Threads::Threads)
endif()
