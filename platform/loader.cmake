# The run-time library loader: dlopen/dlsym, or LoadLibraryW/GetProcAddress
# on Windows; and careful file access by UTF-8 name, which the imaging layer
# and the audio library share (so it is built position-independent).
if(WIN32)
  add_library(platform_text STATIC ${CMAKE_CURRENT_LIST_DIR}/text_win.cpp)
  set_target_properties(platform_text PROPERTIES POSITION_INDEPENDENT_CODE ON)
  add_library(platform_loader STATIC ${CMAKE_CURRENT_LIST_DIR}/library_loader_win.cpp)
  target_link_libraries(platform_loader PUBLIC platform_text)
  add_library(platform_files STATIC ${CMAKE_CURRENT_LIST_DIR}/files_win.cpp ${CMAKE_CURRENT_LIST_DIR}/pages_win.cpp)
  target_link_libraries(platform_files PUBLIC platform_text)
else()
  add_library(platform_loader STATIC ${CMAKE_CURRENT_LIST_DIR}/library_loader.cpp)
  target_link_libraries(platform_loader PUBLIC ${CMAKE_DL_LIBS})
  add_library(platform_files STATIC ${CMAKE_CURRENT_LIST_DIR}/files_posix.cpp ${CMAKE_CURRENT_LIST_DIR}/pages_posix.cpp)
endif()
set_target_properties(platform_files PROPERTIES POSITION_INDEPENDENT_CODE ON)
