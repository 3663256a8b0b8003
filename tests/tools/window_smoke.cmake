add_executable(window_smoke ${CMAKE_CURRENT_LIST_DIR}/window_smoke.cpp)
target_link_libraries(window_smoke PRIVATE drav_ui)
drav_strict(window_smoke)
set_target_properties(window_smoke PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)

find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME WindowSmoke.OpenGl3
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24" $<TARGET_FILE:window_smoke> --frames 5
            --png ${CMAKE_BINARY_DIR}/tests/window_smoke_gl3.png)
  set_tests_properties(WindowSmoke.OpenGl3 PROPERTIES PASS_REGULAR_EXPRESSION "^opengl3" TIMEOUT 60)
  add_test(NAME WindowSmoke.OpenGl2Override
    COMMAND ${CMAKE_COMMAND} -E env MESA_GL_VERSION_OVERRIDE=2.1
            ${XVFB_RUN} -a -s "-screen 0 1280x800x24" $<TARGET_FILE:window_smoke> --frames 5
            --png ${CMAKE_BINARY_DIR}/tests/window_smoke_gl2.png)
  set_tests_properties(WindowSmoke.OpenGl2Override PROPERTIES PASS_REGULAR_EXPRESSION "^opengl2" TIMEOUT 60)
  add_test(NAME WindowSmoke.NoGl3Flag
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24" $<TARGET_FILE:window_smoke> --frames 3 --no-gl3)
  set_tests_properties(WindowSmoke.NoGl3Flag PROPERTIES PASS_REGULAR_EXPRESSION "^opengl2" TIMEOUT 60)
endif()
