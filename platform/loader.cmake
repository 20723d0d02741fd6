# The run-time library loader (dlopen/dlsym).
add_library(platform_loader STATIC ${CMAKE_CURRENT_LIST_DIR}/library_loader.cpp)
target_link_libraries(platform_loader PUBLIC ${CMAKE_DL_LIBS})
