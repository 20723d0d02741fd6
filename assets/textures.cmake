# The imaging layer (PNG through libspng, GIF through giflib) and the texture
# loader on top of it.
pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
find_package(GIF REQUIRED)
find_package(OpenGL REQUIRED)
find_package(Threads REQUIRED)

add_library(imaging STATIC imaging.cpp image_readers.cpp alpha_coverage.cpp)
target_link_libraries(imaging PUBLIC PkgConfig::SPNG GIF::GIF platform_files)

add_library(textures STATIC textures.cpp textures_embedded.cpp)
target_link_libraries(textures PUBLIC imaging embedded_content platform_gl platform_files OpenGL::GL Threads::Threads)

# The per-texel loops (colour conversion, mipmap levels) run over several
# texels at once only with GCC's full vectorizer cost model; at -O2 it
# weighs them too cheaply. Clang vectorizes them as it is.
foreach(target imaging textures)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fvect-cost-model=dynamic>)
endforeach()
