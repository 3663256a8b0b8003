# The tab config fuzz target's seed corpus (the format fixtures), replayed with gcc as an ordinary test
# by the replay program (fuzz/CMakeLists.txt).
add_test(NAME TabConfigFuzzCorpus.Replay
  COMMAND fuzz_replays fuzz_tab_config ${CMAKE_SOURCE_DIR}/tests/fixtures/tab_configs/format)
set_tests_properties(TabConfigFuzzCorpus.Replay PROPERTIES TIMEOUT 120)
