# Keys, their evaluation and editing, and the track data format (library
# `track_data`): the part of sync/ that needs neither embedded content nor the
# file system, shared by the show, the timeline converter and the tests.
if(NOT TARGET track_data)
  add_library(track_data STATIC ${CMAKE_CURRENT_LIST_DIR}/track_data.cpp ${CMAKE_CURRENT_LIST_DIR}/track_edit.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/track_eval.cpp)
endif()
