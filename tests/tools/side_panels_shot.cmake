# Screenshots of the side panels in both themes, checked at a few pixels.
add_executable(side-panels-shot ${CMAKE_CURRENT_LIST_DIR}/side_panels_shot.cpp)
target_link_libraries(side-panels-shot PRIVATE drav_shot_core drav_app)
drav_strict(side-panels-shot)
set_target_properties(side-panels-shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)

find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  foreach(scene Sidebar SessionMenu SessionCard RunsDashboard WorkersPanel KeyHints)
    foreach(theme light dark)
      add_test(NAME Screenshot.${scene}_${theme}
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/side_panels_shot.sh $<TARGET_FILE:side-panels-shot>
                $<TARGET_FILE:png-probe> ${CMAKE_BINARY_DIR}/tests/out ${scene} ${theme})
      set_tests_properties(Screenshot.${scene}_${theme} PROPERTIES TIMEOUT 120)
    endforeach()
  endforeach()
endif()
