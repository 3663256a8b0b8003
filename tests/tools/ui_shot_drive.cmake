# The Drive scenes join ui-shot (they need the application's libraries).
target_sources(ui-shot PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ui_shot_drive.cpp)

find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  foreach(theme light dark)
    add_test(NAME UiShot.Drive_${theme}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ui_shot_drive.sh $<TARGET_FILE:ui-shot> $<TARGET_FILE:png-probe>
              ${CMAKE_BINARY_DIR}/tests/out ${theme})
    set_tests_properties(UiShot.Drive_${theme} PROPERTIES TIMEOUT 120)
  endforeach()
endif()
