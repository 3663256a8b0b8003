add_executable(journal-append ${CMAKE_CURRENT_LIST_DIR}/journal_append.cpp)
target_link_libraries(journal-append PRIVATE drav_app)
drav_strict(journal-append)
set_target_properties(journal-append PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
