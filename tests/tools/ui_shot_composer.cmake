# The composer scenes join ui-shot.
target_sources(ui-shot PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ui_shot_composer.cpp)

find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME UiShot.Composer
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ui_shot_composer.sh $<TARGET_FILE:ui-shot> $<TARGET_FILE:png-probe>
            ${CMAKE_BINARY_DIR}/tests/out/composer)
  set_tests_properties(UiShot.Composer PROPERTIES TIMEOUT 300)
endif()
