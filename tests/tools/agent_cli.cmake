# agent-cli: one headless agent session against DRAV_RELAY_URL, printing its transcript items.
add_executable(agent_cli ${CMAKE_CURRENT_LIST_DIR}/agent_cli.cpp)
target_link_libraries(agent_cli PRIVATE drav_app)
drav_strict(agent_cli)
set_target_properties(agent_cli PROPERTIES OUTPUT_NAME agent-cli RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
add_test(NAME AgentSession.HeadlessRunAgainstTheFakeRelay
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/agent_cli_check.py $<TARGET_FILE:agent_cli> ${CMAKE_SOURCE_DIR})
