# The review panel's language bar joins ui-shot.
target_sources(ui-shot PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ui_shot_review.cpp)

find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME UiShot.ReviewLanguageBar
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ui_shot_review.sh $<TARGET_FILE:ui-shot> $<TARGET_FILE:png-probe>
            ${CMAKE_BINARY_DIR}/tests/out)
  set_tests_properties(UiShot.ReviewLanguageBar PROPERTIES TIMEOUT 240)
endif()
