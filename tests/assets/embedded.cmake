# The embedded content: the assembling mechanism on a small fixture run, and
# the real run with its tables.

# A fixture run of awkward files: empty, one byte, odd lengths, a space in the
# name, so that blobs and length words fall on odd and even addresses.
set(fixture_dir ${CMAKE_CURRENT_BINARY_DIR}/embed_fixture)
set(fixture_files)
foreach(entry "empty|" "one|a" "three|abc" "five|hello" "with space|0123456789abcdef!")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(LENGTH parts n)
  set(bytes "")
  if(n GREATER 1)
    list(GET parts 1 bytes)
  endif()
  file(CONFIGURE OUTPUT "${fixture_dir}/${name}.bin" CONTENT "${bytes}")
  list(APPEND fixture_files "${fixture_dir}/${name}.bin")
endforeach()
demo_embed_blobs(${CMAKE_CURRENT_BINARY_DIR}/fixture_run.S fixture_run ${fixture_files})
add_executable(embedded_run_test ${CMAKE_CURRENT_LIST_DIR}/embedded_run_test.cpp ${CMAKE_CURRENT_BINARY_DIR}/fixture_run.S)
target_link_libraries(embedded_run_test PRIVATE GTest::gtest_main)
gtest_discover_tests(embedded_run_test)

set(list_text "// Written by tests/assets/embedded.cmake: the content files in run order.\n")
string(APPEND list_text "static const char* const contentFiles[] = {\n")
foreach(file IN LISTS DEMO_CONTENT_FILES)
  string(APPEND list_text "    \"${file}\",\n")
endforeach()
string(APPEND list_text "};\n")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/embedded_content_files.h CONTENT "${list_text}")
add_executable(embedded_content_test ${CMAKE_CURRENT_LIST_DIR}/embedded_content_test.cpp)
target_include_directories(embedded_content_test PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(embedded_content_test PRIVATE embedded_content sync GTest::gtest_main)
gtest_discover_tests(embedded_content_test)
