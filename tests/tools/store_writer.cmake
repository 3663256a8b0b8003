add_executable(store-writer ${CMAKE_CURRENT_LIST_DIR}/store_writer.cpp)
target_link_libraries(store-writer PRIVATE drav_test_support)
drav_strict(store-writer)
set_target_properties(store-writer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
