# The real main window with its visible state written to a file, for the frame's real-window
# tests (tests/app/window/frame_window_test.cpp).
add_executable(frame-window ${CMAKE_CURRENT_LIST_DIR}/frame_window.cpp)
target_link_libraries(frame-window PRIVATE drav_app)
drav_strict(frame-window)
set_target_properties(frame-window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
