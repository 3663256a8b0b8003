add_executable(export-run ${CMAKE_CURRENT_LIST_DIR}/export_run.cpp)
target_link_libraries(export-run PRIVATE drav_app)
drav_strict(export-run)
set_target_properties(export-run PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)

add_test(NAME ExportWorker.ExportRunWritesTheArchiveAndANumberedSibling
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/export_run_check.sh $<TARGET_FILE:export-run>
          ${CMAKE_CURRENT_LIST_DIR}/export_run_saved.json)
set_tests_properties(ExportWorker.ExportRunWritesTheArchiveAndANumberedSibling PROPERTIES TIMEOUT 120)
