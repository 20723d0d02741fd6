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
  # WebAssembly's assembler takes no difference of two labels: there the
  # source is written when the files are built, with each length as a number
  # (assets/embed_wasm.cmake).
  if(EMSCRIPTEN)
    add_custom_command(OUTPUT ${assembly}
      COMMAND ${CMAKE_COMMAND} -DASSEMBLY=${assembly} -DPREFIX=${prefix} "-DFILES=${ARGN}"
              -P ${PROJECT_SOURCE_DIR}/assets/embed_wasm.cmake
      DEPENDS ${ARGN} ${PROJECT_SOURCE_DIR}/assets/embed_wasm.cmake
      COMMENT "Writing ${prefix}'s embedded run"
      VERBATIM)
    set_source_files_properties(${assembly} PROPERTIES LANGUAGE ASM GENERATED TRUE)
    return()
  endif()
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

# The content files in the order of the run, from the one list
# (assets/embedded_run.h), and the tables over them (embedded_run.inc, which
# embedded.cpp includes): the images with their texture ids, the font, the
# module, and the name table of the track files. The pictures, the font and
# the module are kept in exeres/; the track files are the build's own
# (exeres/CMakeLists.txt writes them into DEMO_GENERATED_DIR).
set(DEMO_CONTENT_DIR ${PROJECT_SOURCE_DIR}/exeres)
# The track names and their set's name come from the show's list
# (assets/show_tracks.h), the file naming from sync/track_data.h; the run and
# the name table hold the tracks in ascending byte order of their names.
file(READ ${PROJECT_SOURCE_DIR}/assets/show_tracks.h show_tracks)
string(REGEX MATCHALL "TRACK\\([A-Za-z]+, \"[^\"]+\"\\)" track_entries "${show_tracks}")
set(track_names "")
foreach(entry IN LISTS track_entries)
  string(REGEX MATCH "\"([^\"]+)\"" quoted "${entry}")
  list(APPEND track_names ${CMAKE_MATCH_1})
endforeach()
list(SORT track_names COMPARE STRING)
set(DEMO_TRACK_NAMES ${track_names})
string(REGEX MATCH "showTrackSetName\\[\\] = \"([^\"]+)\"" _ "${show_tracks}")
set(track_set ${CMAKE_MATCH_1})
file(READ ${PROJECT_SOURCE_DIR}/sync/track_data.h track_data_header)
foreach(part Folder Separator Extension)
  string(REGEX MATCH "trackFile${part}\\[\\] = \"([^\"]*)\"" _ "${track_data_header}")
  set(track_file_${part} "${CMAKE_MATCH_1}")
endforeach()
file(READ ${PROJECT_SOURCE_DIR}/assets/embedded_run.h run_header)
string(REGEX MATCHALL "(IMAGE|FONT|MODULE)\\(\"[^\"]+\"\\)|TRACK_FILES\\(\\)" run_entries "${run_header}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/show_tracks.h
             ${PROJECT_SOURCE_DIR}/sync/track_data.h ${PROJECT_SOURCE_DIR}/assets/embedded_run.h)

set(content_files)
set(kept_files)
set(track_files)
set(blob 0)
set(image 0)
set(images_text "")
set(tracks_text "")
set(labels_text "")
set(font_blob "")
set(module_blob "")
macro(demo_next_blob file)
  list(APPEND content_files ${file})
  math(EXPR blob "${blob} + 1")
  string(APPEND labels_text "DEMO_RUN_BLOB(${blob})\n")
endmacro()
foreach(entry IN LISTS run_entries)
  if(entry STREQUAL "TRACK_FILES()")
    foreach(track IN LISTS DEMO_TRACK_NAMES)
      set(leaf "${track_set}${track_file_Separator}${track}${track_file_Extension}")
      demo_next_blob(${DEMO_GENERATED_DIR}/${leaf})
      list(APPEND track_files ${DEMO_GENERATED_DIR}/${leaf})
      string(APPEND tracks_text "    {\"${track_file_Folder}${leaf}\", BLOB_DATA(${blob}), BLOB_LENGTH(${blob})},\n")
    endforeach()
  else()
    string(REGEX MATCH "^([A-Z]+)\\(\"([^\"]+)\"\\)$" _ "${entry}")
    set(kind ${CMAKE_MATCH_1})
    demo_next_blob(${DEMO_CONTENT_DIR}/${CMAKE_MATCH_2})
    list(APPEND kept_files ${DEMO_CONTENT_DIR}/${CMAKE_MATCH_2})
    if(kind STREQUAL "IMAGE")
      math(EXPR image "${image} + 1")
      string(APPEND images_text "    {${image}, BLOB(${blob})},\n")
    elseif(kind STREQUAL "FONT")
      set(font_blob ${blob})
    else()
      set(module_blob ${blob})
    endif()
  endif()
endforeach()
set(run_tables "// Written by assets/embedded.cmake from assets/embedded_run.h; do not edit.
${labels_text}
const EmbeddedImage embeddedImages[embeddedImageCount] = {
${images_text}};
const EmbeddedBlob embeddedFont = BLOB(${font_blob});
const EmbeddedBlob embeddedModule = BLOB(${module_blob});
const ExeresEntry exeresTable[exeresTrackCount + 1] = {
${tracks_text}    {nullptr, nullptr, nullptr},
};
")

# Other folders (the generated content's rules, the tests) read the list too.
set(DEMO_CONTENT_FILES ${content_files} CACHE INTERNAL "The embedded content files, in run order")
set(DEMO_TRACK_FILES ${track_files} CACHE INTERNAL "The track files the build converts, in table order")
set(DEMO_TRACK_NAMES ${DEMO_TRACK_NAMES} CACHE INTERNAL "The embedded tracks, in table order")

# The track files are made later, by the build (exeres/CMakeLists.txt).
foreach(file IN LISTS kept_files)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "Embedded content: ${file} is missing")
  endif()
endforeach()

demo_embed_blobs(${CMAKE_CURRENT_BINARY_DIR}/embedded_run.S demo_embedded ${DEMO_CONTENT_FILES})
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/embedded_run.inc CONTENT "${run_tables}" @ONLY)
add_library(embedded_content STATIC embedded.cpp embedded_mesh.cpp ${CMAKE_CURRENT_BINARY_DIR}/embedded_run.S)
# embedded_run.inc, and exeres/mesh.inc from the build folder.
target_include_directories(embedded_content BEFORE PRIVATE ${CMAKE_CURRENT_BINARY_DIR} ${PROJECT_BINARY_DIR})
target_link_libraries(embedded_content PUBLIC exeres_table)
