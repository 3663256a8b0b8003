add_executable(atomic-write-loop ${CMAKE_CURRENT_LIST_DIR}/atomic_write_loop.cpp)
target_link_libraries(atomic-write-loop PRIVATE drav_app)
drav_strict(atomic-write-loop)
set_target_properties(atomic-write-loop PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
