# Screenshots of the pane tree and the tab config launcher, checked at a few pixels.
add_executable(tabs-shot ${CMAKE_CURRENT_LIST_DIR}/tabs_shot.cpp)
target_link_libraries(tabs-shot PRIVATE drav_shot_core drav_app)
drav_strict(tabs-shot)
set_target_properties(tabs-shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)

find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME Screenshot.PaneDraw
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tabs_shot.sh $<TARGET_FILE:tabs-shot> $<TARGET_FILE:png-probe>
            ${CMAKE_BINARY_DIR}/tests/out pane_split dark)
  foreach(theme light dark)
    add_test(NAME Screenshot.Launcher_${theme}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tabs_shot.sh $<TARGET_FILE:tabs-shot> $<TARGET_FILE:png-probe>
              ${CMAKE_BINARY_DIR}/tests/out launcher ${theme})
  endforeach()
  set_tests_properties(Screenshot.PaneDraw Screenshot.Launcher_light Screenshot.Launcher_dark PROPERTIES TIMEOUT 120)
endif()
