# The redaction fuzz target's seed corpus, replayed with gcc as an ordinary test.
add_executable(fuzz_redaction_replay ${CMAKE_SOURCE_DIR}/fuzz/fuzz_redaction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fuzz_replay_main.cpp)
target_link_libraries(fuzz_redaction_replay PRIVATE drav_core)
drav_strict(fuzz_redaction_replay)
set_target_properties(fuzz_redaction_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
add_test(NAME RedactionFuzzCorpus.Replay
  COMMAND $<TARGET_FILE:fuzz_redaction_replay> ${CMAKE_SOURCE_DIR}/fuzz/corpus/fuzz_redaction)
set_tests_properties(RedactionFuzzCorpus.Replay PROPERTIES TIMEOUT 120)
