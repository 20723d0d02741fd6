# The run-time library loader (dlopen/dlsym).
add_library(platform_loader STATIC ${CMAKE_CURRENT_LIST_DIR}/library_loader.cpp ${CMAKE_CURRENT_LIST_DIR}/program_files.cpp)
target_link_libraries(platform_loader PUBLIC ${CMAKE_DL_LIBS})
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/program_files.cpp PROPERTIES COMPILE_DEFINITIONS
  "DEMO_INSTALL_LIBDIR=\"${DEMO_RELATIVE_LIBDIR}\";DEMO_INSTALL_DATADIR=\"${DEMO_RELATIVE_DATADIR}\"")
