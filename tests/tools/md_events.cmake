add_executable(md-events ${CMAKE_CURRENT_LIST_DIR}/md_events.cpp)
target_link_libraries(md-events PRIVATE drav_app)
drav_strict(md-events)
set_target_properties(md-events PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
