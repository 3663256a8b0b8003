add_executable(journal-hold ${CMAKE_CURRENT_LIST_DIR}/journal_hold.cpp)
drav_strict(journal-hold)
set_target_properties(journal-hold PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
# The journal's tests start it as the second writer.
drav_tests_need(app/agent/relay_client journal-hold)
