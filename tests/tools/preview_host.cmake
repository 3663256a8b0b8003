add_executable(preview-host ${CMAKE_CURRENT_LIST_DIR}/preview_host.cpp)
target_link_libraries(preview-host PRIVATE drav_app)
drav_strict(preview-host)
set_target_properties(preview-host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
# The live preview's lifetime test kills it.
drav_tests_need(app/live_preview preview-host)
