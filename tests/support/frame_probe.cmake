# The frame probe (library `frame_probe`), preloaded into the program by the
# whole-program tests and by the start-up benchmark; whichever folder comes
# first defines it.
if(NOT TARGET frame_probe)
  add_library(frame_probe MODULE ${CMAKE_CURRENT_LIST_DIR}/frame_probe.cpp)
  target_link_libraries(frame_probe PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(frame_probe demo)
  # One place whichever folder defines it, for the package check of the test
  # command (tests/package/installed_show.sh).
  set_target_properties(frame_probe PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests/support)
endif()
