# The redaction fuzz target's seed corpus, replayed with gcc as an ordinary test by the replay
# program (fuzz/CMakeLists.txt).
add_test(NAME RedactionFuzzCorpus.Replay
  COMMAND fuzz_replays fuzz_redaction ${CMAKE_SOURCE_DIR}/fuzz/corpus/fuzz_redaction)
set_tests_properties(RedactionFuzzCorpus.Replay PROPERTIES TIMEOUT 120)
