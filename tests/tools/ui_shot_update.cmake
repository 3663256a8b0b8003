# The update dialog's phase scenes join ui-shot.
target_sources(ui-shot PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ui_shot_update.cpp)

find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  foreach(theme light dark)
    add_test(NAME UiShot.UpdateDialog_${theme}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ui_shot_update.sh $<TARGET_FILE:ui-shot> $<TARGET_FILE:png-probe>
              ${CMAKE_BINARY_DIR}/tests/out ${theme})
    set_tests_properties(UiShot.UpdateDialog_${theme} PROPERTIES TIMEOUT 180)
  endforeach()
endif()
