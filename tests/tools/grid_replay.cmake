add_executable(grid_replay ${CMAKE_CURRENT_LIST_DIR}/grid_replay.cpp)
target_link_libraries(grid_replay PRIVATE drav_shell)
drav_strict(grid_replay)
set_target_properties(grid_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
