add_executable(mcp_serve_harness ${CMAKE_CURRENT_LIST_DIR}/mcp_serve_harness.cpp)
target_link_libraries(mcp_serve_harness PRIVATE drav_app)
drav_strict(mcp_serve_harness)
set_target_properties(mcp_serve_harness PROPERTIES OUTPUT_NAME mcp-serve-harness
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
# MCP clients of the SDK against the server: elicited approvals through the harness and the
# fake task, and the real binary's own task process.
add_test(NAME McpClients.ElicitFlow
  COMMAND node ${CMAKE_SOURCE_DIR}/tests/mcp/elicit_flow.mjs $<TARGET_FILE:mcp_serve_harness> ${CMAKE_SOURCE_DIR})
add_test(NAME McpClients.OwnTask
  COMMAND node ${CMAKE_SOURCE_DIR}/tests/mcp/own_task.mjs ${CMAKE_BINARY_DIR}/drav ${CMAKE_SOURCE_DIR})
add_test(NAME McpClients.InspectorListsTheCatalogue
  COMMAND /bin/sh ${CMAKE_SOURCE_DIR}/tests/mcp/sdk_cli_tool_list.sh ${CMAKE_BINARY_DIR}/drav ${CMAKE_SOURCE_DIR})
add_test(NAME McpClients.ServeCommandLine COMMAND /bin/sh ${CMAKE_SOURCE_DIR}/tests/mcp/serve_cli.sh ${CMAKE_BINARY_DIR}/drav)
# kill -9 of the server or of its task process, and a task that ends, leave no command running.
add_test(NAME McpClients.TaskCommandsEndWithTheirTask
  COMMAND node ${CMAKE_SOURCE_DIR}/tests/mcp/task_commands.mjs ${CMAKE_BINARY_DIR}/drav ${CMAKE_SOURCE_DIR})
set_tests_properties(McpClients.TaskCommandsEndWithTheirTask PROPERTIES TIMEOUT 600)
# The environment probe's children end with the server, closed or stopped.
add_test(NAME FactChildrenEnd.McpServeClosedOrStopped
  COMMAND node ${CMAKE_SOURCE_DIR}/tests/mcp/fact_children_end.mjs ${CMAKE_BINARY_DIR}/drav ${CMAKE_SOURCE_DIR})
