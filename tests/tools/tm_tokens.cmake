add_executable(tm-tokens ${CMAKE_CURRENT_LIST_DIR}/tm_tokens.cpp)
target_link_libraries(tm-tokens PRIVATE drav_core)
drav_strict(tm-tokens)
set_target_properties(tm-tokens PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
