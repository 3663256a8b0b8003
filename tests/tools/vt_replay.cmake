add_executable(vt-replay ${CMAKE_CURRENT_LIST_DIR}/vt_replay.cpp)
target_link_libraries(vt-replay PRIVATE drav_shell)
drav_strict(vt-replay)
set_target_properties(vt-replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
