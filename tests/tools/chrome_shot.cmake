# Screenshots of the title bar, the central regions, the cloud jobs panel and the link dialog,
# checked at a few pixels.
add_executable(chrome-shot ${CMAKE_CURRENT_LIST_DIR}/chrome_shot.cpp)
target_link_libraries(chrome-shot PRIVATE drav_shot_core drav_app)
drav_strict(chrome-shot)
set_target_properties(chrome-shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)

find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  foreach(theme light dark)
    foreach(scene bar9 bar10 jobs link about)
      add_test(NAME TitleBar.Screenshot_${scene}_${theme}
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/chrome_shot.sh $<TARGET_FILE:chrome-shot> $<TARGET_FILE:png-probe>
                ${CMAKE_BINARY_DIR}/tests/out ${scene} ${theme})
      set_tests_properties(TitleBar.Screenshot_${scene}_${theme} PROPERTIES TIMEOUT 120)
    endforeach()
  endforeach()
  foreach(theme light dark)
    foreach(tab 0 1 2 3 4 5)
      add_test(NAME ToolsPanel.Screenshot_tab${tab}_${theme}
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/chrome_shot.sh $<TARGET_FILE:chrome-shot> $<TARGET_FILE:png-probe>
                ${CMAKE_BINARY_DIR}/tests/out tools${tab} ${theme})
      set_tests_properties(ToolsPanel.Screenshot_tab${tab}_${theme} PROPERTIES TIMEOUT 120)
    endforeach()
  endforeach()
endif()
