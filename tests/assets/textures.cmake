# The imaging layer's and the texture loader's tests, and the decoding fuzzer.
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)

add_library(imaging_test_fixtures STATIC imaging_fixtures.cpp)
target_link_libraries(imaging_test_fixtures PUBLIC imaging PNG::PNG ZLIB::ZLIB)

# The PNG test suite and files known to crash decoders, kept with the tests.
set(DEMO_TESTDATA_DIR ${CMAKE_CURRENT_SOURCE_DIR}/testdata CACHE PATH "PNG test files (png/pngsuite, png/crashers)")
add_executable(imaging_decode_test imaging_decode_test.cpp)
target_link_libraries(imaging_decode_test PRIVATE imaging_test_fixtures GTest::gtest_main)
target_compile_definitions(imaging_decode_test PRIVATE
  DEMO_PNGSUITE_DIR="${DEMO_TESTDATA_DIR}/png/pngsuite"
  DEMO_PNG_CRASHERS_DIR="${DEMO_TESTDATA_DIR}/png/crashers")
gtest_discover_tests(imaging_decode_test)

add_executable(texture_loader_test texture_loader_test.cpp)
target_link_libraries(texture_loader_test PRIVATE textures platform_gl imaging_test_fixtures test_support
  GTest::gtest_main)
# The set's decode workers run beside the uploading thread.
gtest_discover_tests(texture_loader_test PROPERTIES LABELS threads)
demo_thread_tests(texture_loader_test)

add_executable(texture_embedded_test texture_embedded_test.cpp)
target_link_libraries(texture_embedded_test PRIVATE textures platform_gl embedded_content imaging_test_fixtures
  test_support GTest::gtest_main)
gtest_discover_tests(texture_embedded_test PROPERTIES LABELS threads)
demo_thread_tests(texture_embedded_test)

demo_add_fuzzer(imaging_fuzz SOURCES imaging_fuzz.cpp LIBS imaging
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/imaging_fuzz_seeds)
