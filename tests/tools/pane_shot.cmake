# One pane drawn from a fixture state: the empty pane, a prompt with a ghost suggestion and a block list.
add_executable(pane-shot ${CMAKE_CURRENT_LIST_DIR}/pane_shot.cpp)
target_link_libraries(pane-shot PRIVATE drav_shot_core drav_app drav_test_support)
drav_strict(pane-shot)
set_target_properties(pane-shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)

find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  foreach(shot empty_dark empty_light nohelp_dark ghost_dark ghost_light blocks_dark blocks_light)
    add_test(NAME PaneShot.${shot}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/pane_shot.sh $<TARGET_FILE:pane-shot> $<TARGET_FILE:png-probe>
              ${CMAKE_BINARY_DIR}/tests/out ${shot})
    set_tests_properties(PaneShot.${shot} PROPERTIES TIMEOUT 120)
  endforeach()
endif()
