# The texture loader's benchmark: a program that prints a table, each figure
# measured in a fresh process of its own, over the embedded content and the
# offscreen GL support of the tests.
add_executable(texture_bench texture_bench.cpp)
target_link_libraries(texture_bench PRIVATE textures platform_gl bench_pictures test_support)
