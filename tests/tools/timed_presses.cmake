# timed-presses: clicks sent to a window with stamps of the test's choosing (window edge tests).
find_package(X11 REQUIRED)
add_executable(timed-presses ${CMAKE_CURRENT_LIST_DIR}/timed_presses.cpp)
target_link_libraries(timed-presses PRIVATE X11::X11)
drav_strict(timed-presses)
set_target_properties(timed-presses PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
