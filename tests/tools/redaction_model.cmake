# Our redaction against the independent Python model, on the fuzz seed corpus.
add_executable(redaction_cli ${CMAKE_CURRENT_LIST_DIR}/redaction_cli.cpp)
target_link_libraries(redaction_cli PRIVATE drav_core)
drav_strict(redaction_cli)
set_target_properties(redaction_cli PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
file(GLOB _redaction_seeds CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/corpus/fuzz_redaction/*)
add_test(NAME RedactionModel.AgreesOnSeedCorpus
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/bench/redaction_model.py --compare
          $<TARGET_FILE:redaction_cli> ${_redaction_seeds})
set_tests_properties(RedactionModel.AgreesOnSeedCorpus PROPERTIES TIMEOUT 120)
