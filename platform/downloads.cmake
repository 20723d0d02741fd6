# Handing written files to the user: the browser's downloads, or nothing.
if(EMSCRIPTEN)
  add_library(platform_downloads STATIC ${CMAKE_CURRENT_LIST_DIR}/downloads_web.cpp)
else()
  add_library(platform_downloads STATIC ${CMAKE_CURRENT_LIST_DIR}/downloads_native.cpp)
endif()
