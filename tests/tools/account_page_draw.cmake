# Dumps the Account page's draw lists (every vertex, index and command) for a few scenes, so a
# change to how the page paints can be shown to draw the same thing byte for byte.
add_executable(account-page-draw ${CMAKE_CURRENT_LIST_DIR}/account_page_draw.cpp)
target_link_libraries(account-page-draw PRIVATE drav_test_support)
drav_strict(account-page-draw)
set_target_properties(account-page-draw PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
