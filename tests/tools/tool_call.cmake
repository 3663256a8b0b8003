add_executable(tool-call ${CMAKE_CURRENT_LIST_DIR}/tool_call.cpp)
target_link_libraries(tool-call PRIVATE drav_test_support)
drav_strict(tool-call)
set_target_properties(tool-call PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
# The runner's tests drive it as a separate program.
drav_tests_need(app/agent/relay_client tool-call)
