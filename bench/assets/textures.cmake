# The texture loader's benchmark: a program that prints a table, each figure
# measured in a fresh process of its own. Needs the embedded content and the
# offscreen GL support of the tests.
if(TARGET bench_pictures AND TARGET test_support)
  set(texture_bench_window_sources)
  if(NOT TARGET shell)
    set(texture_bench_window_sources ${PROJECT_SOURCE_DIR}/tests/assets/texture_window_stand_in.cpp)
  endif()
  add_executable(texture_bench texture_bench.cpp ${texture_bench_window_sources})
  target_link_libraries(texture_bench PRIVATE textures bench_pictures test_support)
endif()
