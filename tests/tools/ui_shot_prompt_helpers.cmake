# The prompt helpers' scenes join ui-shot.
target_sources(ui-shot PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ui_shot_prompt_helpers.cpp)

find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME UiShot.PromptHelpers
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ui_shot_prompt_helpers.sh $<TARGET_FILE:ui-shot> $<TARGET_FILE:png-probe>
            ${CMAKE_BINARY_DIR}/tests/out/prompt_helpers)
  set_tests_properties(UiShot.PromptHelpers PROPERTIES TIMEOUT 300)
endif()
