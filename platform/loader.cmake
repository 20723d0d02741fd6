# The run-time library loader: dlopen/dlsym, or LoadLibraryW/GetProcAddress
# on Windows, and where the program's companion files are found; careful
# file access by UTF-8 name, folders of files replaced whole, watching a
# content folder, and large
# blocks of memory, which the imaging layer and the audio library share (so
# built position-independent).
if(WIN32)
  add_library(platform_text STATIC ${CMAKE_CURRENT_LIST_DIR}/text_win.cpp)
  add_library(platform_files STATIC ${CMAKE_CURRENT_LIST_DIR}/files_win.cpp ${CMAKE_CURRENT_LIST_DIR}/heap_win.cpp
    ${CMAKE_CURRENT_LIST_DIR}/folders_win.cpp ${CMAKE_CURRENT_LIST_DIR}/files.cpp ${CMAKE_CURRENT_LIST_DIR}/watch_win.cpp)
  target_link_libraries(platform_files PUBLIC platform_text)
  add_library(platform_loader STATIC ${CMAKE_CURRENT_LIST_DIR}/library_loader_win.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_files.cpp)
  target_link_libraries(platform_loader PUBLIC platform_text platform_files)
else()
  add_library(platform_files STATIC ${CMAKE_CURRENT_LIST_DIR}/files_posix.cpp ${CMAKE_CURRENT_LIST_DIR}/heap_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/folders_posix.cpp ${CMAKE_CURRENT_LIST_DIR}/files.cpp)
  # Watching a content folder: inotify, or nothing in the browser.
  if(EMSCRIPTEN)
    target_sources(platform_files PRIVATE ${CMAKE_CURRENT_LIST_DIR}/watch_web.cpp)
  else()
    target_sources(platform_files PRIVATE ${CMAKE_CURRENT_LIST_DIR}/watch_posix.cpp)
  endif()
  # The browser cannot load a library at run time: the ones the program
  # would load are linked in and found by name (library_loader_web.cpp).
  if(EMSCRIPTEN)
    add_library(platform_loader STATIC ${CMAKE_CURRENT_LIST_DIR}/library_loader_web.cpp
      ${CMAKE_CURRENT_LIST_DIR}/program_files.cpp)
    target_link_libraries(platform_loader PUBLIC platform_files)
  else()
    add_library(platform_loader STATIC ${CMAKE_CURRENT_LIST_DIR}/library_loader_posix.cpp
      ${CMAKE_CURRENT_LIST_DIR}/program_files.cpp)
    target_link_libraries(platform_loader PUBLIC platform_files ${CMAKE_DL_LIBS})
  endif()
endif()
set_target_properties(platform_files PROPERTIES POSITION_INDEPENDENT_CODE ON)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/program_files.cpp PROPERTIES COMPILE_DEFINITIONS
  "DEMO_INSTALL_LIBDIR=\"${DEMO_RELATIVE_LIBDIR}\";DEMO_INSTALL_DATADIR=\"${DEMO_RELATIVE_DATADIR}\"")
