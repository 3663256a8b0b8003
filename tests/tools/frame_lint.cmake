# frame-lint: reads one server frame from a file (golden checks in tests/fixtures/frames).
add_executable(frame_lint ${CMAKE_CURRENT_LIST_DIR}/frame_lint.cpp)
target_link_libraries(frame_lint PRIVATE drav_app)
drav_strict(frame_lint)
set_target_properties(frame_lint PROPERTIES OUTPUT_NAME frame-lint RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
add_test(NAME ServerFrameGoldens.FrameLint
  COMMAND /bin/sh -c "for f in '${CMAKE_SOURCE_DIR}'/tests/fixtures/frames/*.json; do '$<TARGET_FILE:frame_lint>' \"$f\"; done | diff - '${CMAKE_SOURCE_DIR}/tests/fixtures/frames/expected.txt'")
