add_executable(blocks-copy ${CMAKE_CURRENT_LIST_DIR}/blocks_copy.cpp)
target_link_libraries(blocks-copy PRIVATE drav_test_support)
drav_strict(blocks-copy)
set_target_properties(blocks-copy PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
