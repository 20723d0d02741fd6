# Keys, their evaluation and editing, the track data format and track folders
# (library `track_data`): everything of sync/ that needs no embedded content,
# shared by the show, the timeline converter and the tests.
if(NOT TARGET track_data)
  add_library(track_data STATIC ${CMAKE_CURRENT_LIST_DIR}/track_data.cpp ${CMAKE_CURRENT_LIST_DIR}/track_edit.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/track_eval.cpp)
endif()
