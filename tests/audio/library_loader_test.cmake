# The library loader against the fake audio library (target bass_fake, made
# by the including file): shared by the native tests and the Windows ones.
add_executable(library_loader_test ${CMAKE_CURRENT_LIST_DIR}/library_loader_test.cpp)
target_link_libraries(library_loader_test PRIVATE platform_loader GTest::gtest_main)
target_compile_definitions(library_loader_test PRIVATE
  FAKE_LIBRARY_PATH="$<TARGET_FILE:bass_fake>"
  FAKE_LIBRARY_FOLDER="$<TARGET_FILE_DIR:bass_fake>"
  FAKE_LIBRARY_NAME="$<TARGET_FILE_NAME:bass_fake>"
  PROGRAM_FILE_NAME="$<TARGET_FILE_NAME:library_loader_test>")
add_dependencies(library_loader_test bass_fake)
# Under Wine the list is discovered in a prefix the first test may still be making.
gtest_discover_tests(library_loader_test DISCOVERY_TIMEOUT 120)
