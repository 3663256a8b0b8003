add_executable(preview-host ${CMAKE_CURRENT_LIST_DIR}/preview_host.cpp)
target_link_libraries(preview-host PRIVATE drav_app)
drav_strict(preview-host)
set_target_properties(preview-host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
# The live preview's lifetime test kills it.
if(TARGET app_live_preview_tests)
  add_dependencies(app_live_preview_tests preview-host)
endif()
