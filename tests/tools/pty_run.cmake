add_executable(pty-run ${CMAKE_CURRENT_LIST_DIR}/pty_run.cpp)
target_link_libraries(pty-run PRIVATE drav_app)
drav_strict(pty-run)
set_target_properties(pty-run PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
