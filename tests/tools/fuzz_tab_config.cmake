# The tab config fuzz target's seed corpus (the format fixtures), replayed with gcc as an ordinary test.
add_executable(fuzz_tab_config_replay ${CMAKE_SOURCE_DIR}/fuzz/fuzz_tab_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fuzz_replay_main.cpp)
target_link_libraries(fuzz_tab_config_replay PRIVATE drav_app)
drav_strict(fuzz_tab_config_replay)
set_target_properties(fuzz_tab_config_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
add_test(NAME TabConfigFuzzCorpus.Replay
  COMMAND $<TARGET_FILE:fuzz_tab_config_replay> ${CMAKE_SOURCE_DIR}/tests/fixtures/tab_configs/format)
set_tests_properties(TabConfigFuzzCorpus.Replay PROPERTIES TIMEOUT 120)
