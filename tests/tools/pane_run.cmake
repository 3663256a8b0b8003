add_executable(pane-run ${CMAKE_CURRENT_LIST_DIR}/pane_run.cpp)
target_link_libraries(pane-run PRIVATE drav_app)
drav_strict(pane-run)
set_target_properties(pane-run PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
