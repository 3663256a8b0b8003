add_executable(key-store-cli ${CMAKE_CURRENT_LIST_DIR}/key_store_cli.cpp)
target_link_libraries(key-store-cli PRIVATE drav_test_support)
drav_strict(key-store-cli)
set_target_properties(key-store-cli PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
