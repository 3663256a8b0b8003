add_executable(tabconfig ${CMAKE_CURRENT_LIST_DIR}/tabconfig.cpp)
target_link_libraries(tabconfig PRIVATE drav_app)
drav_strict(tabconfig)
set_target_properties(tabconfig PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)

# A fresh home seeds the two configs, listed by name, with the exact seeded texts.
add_test(NAME TabConfigTool.LoadSeedsAFreshHome
  COMMAND sh -c "T=$(mktemp -d) && out=$(env -u APPDATA -u XDG_DATA_HOME HOME=$T '$<TARGET_FILE:tabconfig>' load) && test \"$out\" = \"$(printf 'Agent + local server\\nNew agent session')\" && cmp $T/.drav/tab_configs/agent_session.toml '${CMAKE_SOURCE_DIR}/tests/fixtures/tab_configs/seeded/agent_session.toml' && cmp $T/.drav/tab_configs/agent_local_server.toml '${CMAKE_SOURCE_DIR}/tests/fixtures/tab_configs/seeded/agent_local_server.toml'; r=$?; rm -rf $T; exit $r")
