add_executable(png-probe ${CMAKE_CURRENT_LIST_DIR}/png_probe.cpp)
target_include_directories(png-probe PRIVATE ${STB_INCLUDE})
drav_strict(png-probe)
set_target_properties(png-probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
