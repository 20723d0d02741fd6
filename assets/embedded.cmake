# The embedded content: every content file of exeres/ assembled into one
# unbroken run of blobs (bytes, then a little-endian 32-bit length, no
# alignment), plus the tables that name them (embedded.cpp) and the ring mesh.

# demo_embed_blobs(<assembly file> <symbol prefix> <file>...)
# Writes an assembly source that places the files back to back, each followed
# by its length as `.long end - start` (so the length always matches the bytes
# the assembler included). Labels: <prefix>_begin, <prefix>_blob_<n> and
# <prefix>_blob_<n>_length for n = 1.., <prefix>_end. The caller adds the
# source to a target; the object is rebuilt when any of the files changes.
function(demo_embed_blobs assembly prefix)
  set(text "/* Written by demo_embed_blobs (assets/embedded.cmake); do not edit. */\n")
  # ELF and PE name a read-only section differently.
  if(WIN32)
    string(APPEND text "    .section .rdata$${prefix},\"dr\"\n")
  else()
    string(APPEND text "    .section .rodata.${prefix},\"a\",@progbits\n")
  endif()
  string(APPEND text "    .globl ${prefix}_begin\n${prefix}_begin:\n")
  set(n 0)
  foreach(file IN LISTS ARGN)
    math(EXPR n "${n} + 1")
    set(label ${prefix}_blob_${n})
    string(APPEND text "    .globl ${label}\n${label}:\n    .incbin \"${file}\"\n")
    string(APPEND text "    .globl ${label}_length\n${label}_length:\n    .long ${label}_length - ${label}\n")
  endforeach()
  string(APPEND text "    .globl ${prefix}_end\n${prefix}_end:\n")
  if(NOT WIN32)
    string(APPEND text "    .section .note.GNU-stack,\"\",@progbits\n")
  endif()
  # Rewritten only when the list changes, so an unchanged list keeps the object.
  set(old "")
  if(EXISTS ${assembly})
    file(READ ${assembly} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${assembly} "${text}")
  endif()
  set_source_files_properties(${assembly} PROPERTIES LANGUAGE ASM OBJECT_DEPENDS "${ARGN}")
endfunction()

# The 64 content files in the order of the run: images 1-8, the font, images
# 9-17, the module, images 18-19, the 22 track files in table order, images
# 20-40. Images 5 to 8 and 19 are GIFs.
set(DEMO_CONTENT_DIR ${PROJECT_SOURCE_DIR}/exeres)
# The track names come from the show's list (assets/show_tracks.h); the run
# and the name table hold them in ascending byte order.
file(READ ${PROJECT_SOURCE_DIR}/assets/show_tracks.h show_tracks)
string(REGEX MATCHALL "TRACK\\([A-Za-z]+, \"[^\"]+\"\\)" track_entries "${show_tracks}")
set(track_names "")
foreach(entry IN LISTS track_entries)
  string(REGEX MATCH "\"([^\"]+)\"" quoted "${entry}")
  list(APPEND track_names ${CMAKE_MATCH_1})
endforeach()
list(SORT track_names COMPARE STRING)
set(DEMO_TRACK_NAMES ${track_names})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/show_tracks.h)
function(demo_image_file id out)
  if(id LESS 10)
    set(id 0${id})
  endif()
  if(id MATCHES "^(05|06|07|08|19)$")
    set(${out} ${DEMO_CONTENT_DIR}/image${id}.gif PARENT_SCOPE)
  else()
    set(${out} ${DEMO_CONTENT_DIR}/image${id}.png PARENT_SCOPE)
  endif()
endfunction()
set(content_files)
foreach(id RANGE 1 40)
  if(id EQUAL 9)
    list(APPEND content_files ${DEMO_CONTENT_DIR}/font.ttf)
  elseif(id EQUAL 18)
    list(APPEND content_files ${DEMO_CONTENT_DIR}/music.xm)
  elseif(id EQUAL 20)
    # The name table over the track blobs, in the same order.
    list(LENGTH content_files blob)
    set(track_table "// Written by assets/embedded.cmake from assets/show_tracks.h; do not edit.\n")
    foreach(track IN LISTS DEMO_TRACK_NAMES)
      list(APPEND content_files ${DEMO_CONTENT_DIR}/sync_${track}.vemb)
      math(EXPR blob "${blob} + 1")
      string(APPEND track_table
             "{\"exeres/sync_${track}.vemb\", demo_embedded_blob_${blob}, demo_embedded_blob_${blob}_length},\n")
    endforeach()
  endif()
  demo_image_file(${id} image)
  list(APPEND content_files ${image})
endforeach()
# Other folders (the generated content's rules, the tests) read the list too.
set(DEMO_CONTENT_FILES ${content_files} CACHE INTERNAL "The embedded content files, in run order")
set(DEMO_TRACK_NAMES ${DEMO_TRACK_NAMES} CACHE INTERNAL "The embedded tracks, in table order")

foreach(file IN LISTS DEMO_CONTENT_FILES)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "Embedded content: ${file} is missing")
  endif()
endforeach()

demo_embed_blobs(${CMAKE_CURRENT_BINARY_DIR}/embedded_run.S demo_embedded ${DEMO_CONTENT_FILES})
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/embedded_tracks.inc CONTENT "${track_table}")
set_source_files_properties(embedded_mesh.cpp PROPERTIES OBJECT_DEPENDS ${DEMO_CONTENT_DIR}/mesh.inc)
add_library(embedded_content STATIC embedded.cpp embedded_mesh.cpp ${CMAKE_CURRENT_BINARY_DIR}/embedded_run.S)
target_include_directories(embedded_content PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(embedded_content PUBLIC exeres_table)
