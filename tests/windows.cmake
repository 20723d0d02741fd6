# The Windows build's tests: those that need no window and no GL, built with
# the cross compiler and run under Wine (CMAKE_CROSSCOMPILING_EMULATOR). The
# same sources as the native tests; the lists are discovered when ctest runs,
# in the build's Wine prefix, which the first of them makes (hence the long
# discovery timeout).
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
# Wine in this build's own prefix, set up on first use.
set(DEMO_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_run.sh ${DEMO_WINE_PREFIX})

add_executable(sync_test sync/track_eval_test.cpp sync/track_set_test.cpp sync/track_edit_test.cpp
  sync/track_folder_test.cpp support/file_links_win.cpp)
target_link_libraries(sync_test PRIVATE sync GTest::gtest_main)
gtest_discover_tests(sync_test DISCOVERY_TIMEOUT 120)

# The editor link over Winsock against the editor stand-in on 127.0.0.1.
find_package(Threads REQUIRED)
add_library(editor_stand_in STATIC editlink/editor_stand_in.cpp)
target_link_libraries(editor_stand_in PUBLIC Threads::Threads ws2_32)
add_executable(editlink_test editlink/editlink_test.cpp)
target_link_libraries(editlink_test PRIVATE editlink editor_stand_in GTest::gtest_main)
gtest_discover_tests(editlink_test DISCOVERY_TIMEOUT 120)

add_executable(exeres_table_test assets/exeres_table_test.cpp)
target_link_libraries(exeres_table_test PRIVATE exeres_table GTest::gtest_main)
gtest_discover_tests(exeres_table_test DISCOVERY_TIMEOUT 120)

# The embedded run (its assembling on a fixture, and the real run) and the
# imaging layer with its file route.
include(${CMAKE_CURRENT_SOURCE_DIR}/assets/embedded.cmake)
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
add_library(imaging_test_fixtures STATIC assets/imaging_fixtures.cpp)
target_link_libraries(imaging_test_fixtures PUBLIC imaging PNG::PNG ZLIB::ZLIB)
add_executable(imaging_decode_test assets/imaging_decode_test.cpp)
target_link_libraries(imaging_decode_test PRIVATE imaging_test_fixtures GTest::gtest_main)
target_compile_definitions(imaging_decode_test PRIVATE
  DEMO_PNGSUITE_DIR="${PROJECT_SOURCE_DIR}/tests/assets/testdata/png/pngsuite"
  DEMO_PNG_CRASHERS_DIR="${PROJECT_SOURCE_DIR}/tests/assets/testdata/png/crashers")
gtest_discover_tests(imaging_decode_test DISCOVERY_TIMEOUT 120)

# The audio library on its null sink, its mixer, and on SDL's dummy driver.
add_library(audio_fixtures STATIC audiolib/audio_fixtures.cpp)
target_link_libraries(audio_fixtures PUBLIC vorbis_encoder)
foreach(test bass_test bass_mix_test bass_device_test)
  add_executable(${test} audiolib/${test}.cpp)
  target_link_libraries(${test} PRIVATE bass_core audio_fixtures GTest::gtest_main)
endforeach()
gtest_discover_tests(bass_test DISCOVERY_TIMEOUT 120)
gtest_discover_tests(bass_mix_test DISCOVERY_TIMEOUT 120)
gtest_discover_tests(bass_device_test DISCOVERY_TIMEOUT 120 PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy")

# The library loader's Windows form, against a fake bass.dll.
add_library(bass_fake SHARED audio/fake_bass.cpp)
set_target_properties(bass_fake PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/audio)
include(${CMAKE_CURRENT_SOURCE_DIR}/audio/library_loader_test.cmake)

# The player's command line.
add_executable(options_test app/options_test.cpp)
target_link_libraries(options_test PRIVATE options GTest::gtest_main)
gtest_discover_tests(options_test DISCOVERY_TIMEOUT 120)

# The video capture stays out of the Windows build, and --record says so
# (the emulator runs the program: no display is opened before that).
add_test(NAME windows_record_refused COMMAND demo --record=show.mp4)
set_tests_properties(windows_record_refused PROPERTIES PASS_REGULAR_EXPRESSION "this build has no video capture")

# The runner itself: a program that ends with a failing status before it
# prints anything is named with that status and what it means to Windows.
add_executable(silent_exit windows/silent_exit.cpp)
foreach(case "0xC0000005;5 \\(as a Windows status: 0xC0000005, an access violation\\)"
             "0xC0000135;53 \\(as a Windows status: 0xC0000135, a DLL not found\\)" "7;7")
  list(GET case 0 code)
  list(GET case 1 said)
  add_test(NAME windows_runner_says_silent_exit_${code} COMMAND silent_exit ${code})
  set_tests_properties(windows_runner_says_silent_exit_${code} PROPERTIES
    PASS_REGULAR_EXPRESSION "silent_exit.exe ended with exit status ${said} before printing anything")
endforeach()

# The whole program under Wine on its own Xvfb, one at a time; with the
# editor stand-in, edit_whole.exe starts demo.exe as the Linux test does.
add_executable(edit_whole editlink/edit_whole.cpp editlink/child_process_win.cpp)
target_link_libraries(edit_whole PRIVATE editor_stand_in track_data platform_text)
foreach(mode play escape edit content)
  add_test(NAME windows_whole_${mode}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/whole_wine.sh ${mode}
                   ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_run.sh ${DEMO_WINE_PREFIX} $<TARGET_FILE:demo>
                   $<TARGET_FILE:edit_whole>)
  set_tests_properties(windows_whole_${mode} PROPERTIES LABELS whole TIMEOUT 300 RUN_SERIAL TRUE)
endforeach()
