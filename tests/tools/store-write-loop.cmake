add_executable(store-write-loop ${CMAKE_CURRENT_LIST_DIR}/store_write_loop.cpp)
target_link_libraries(store-write-loop PRIVATE drav_app)
drav_strict(store-write-loop)
set_target_properties(store-write-loop PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
