add_executable(exit-during-probe ${CMAKE_CURRENT_LIST_DIR}/exit_during_probe.cpp)
target_link_libraries(exit-during-probe PRIVATE drav_app)
drav_strict(exit-during-probe)
set_target_properties(exit-during-probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
