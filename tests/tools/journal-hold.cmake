add_executable(journal-hold ${CMAKE_CURRENT_LIST_DIR}/journal_hold.cpp)
drav_strict(journal-hold)
set_target_properties(journal-hold PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
# The journal's tests start it as the second writer.
drav_test_target(app/agent/relay_client _user)
if(TARGET ${_user})
  add_dependencies(${_user} journal-hold)
endif()
