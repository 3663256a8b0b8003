# turn-cli: runs one relay turn against DRAV_RELAY_URL and prints every agent event as a JSON line.
add_executable(turn_cli ${CMAKE_CURRENT_LIST_DIR}/turn_cli.cpp)
target_link_libraries(turn_cli PRIVATE drav_app)
drav_strict(turn_cli)
set_target_properties(turn_cli PROPERTIES OUTPUT_NAME turn-cli RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
# The answers turn-cli gives a tool's approval prompt.
add_executable(turn_cli_answers_check ${CMAKE_CURRENT_LIST_DIR}/turn_cli_answers_check.cpp)
target_link_libraries(turn_cli_answers_check PRIVATE drav_core)
# The reply enum is the relay wire records' (header only).
target_include_directories(turn_cli_answers_check PRIVATE ${CMAKE_SOURCE_DIR}/apps/drav/src)
drav_strict(turn_cli_answers_check)
set_target_properties(turn_cli_answers_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
add_test(NAME TurnCli.ApprovalPromptsGetTheFlagsAnswer COMMAND turn_cli_answers_check)
add_test(NAME TurnCli.ToolThenComplete
  COMMAND /bin/sh ${CMAKE_CURRENT_LIST_DIR}/turn_cli_check.sh $<TARGET_FILE:turn_cli> ${CMAKE_SOURCE_DIR})
# The flags, the events' fields and the answers, each case against its own fake relay.
foreach(pair PermissionFlagsFillTheTurnStart:permissions EventsCarryEveryField:every_field
             RelayApprovalsAreDeniedAtOnce:approvals QuestionsAreAnsweredOrDismissed:questions
             CancelComesAtItsTime:cancel RealToolsChangeTheDiskAsAsked:real_tools
             CancelStopsTheRunningCommand:tool_cancel
             SecretReadsFindNoTokenAndAsk:secrets GuardedToolsLeaveTheDiskAndSecretsAlone:guards
             CompactionVariableReachesTheToolResults:compaction
             ShortSecretsGoMaskedAfterApproval:short_tokens
             LongPathsAnswerShortWithTheShownPath:long_paths)
  string(REPLACE ":" ";" parts ${pair})
  list(GET parts 0 name)
  list(GET parts 1 check)
  add_test(NAME TurnCli.${name}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/turn_cli_flags_check.py $<TARGET_FILE:turn_cli> ${CMAKE_SOURCE_DIR} ${check})
endforeach()
