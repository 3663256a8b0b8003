# The agent pane scenes join ui-shot.
target_sources(ui-shot PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ui_shot_agent_pane.cpp)

find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME UiShot.AgentPane
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ui_shot_agent_pane.sh $<TARGET_FILE:ui-shot> $<TARGET_FILE:png-probe>
            ${CMAKE_BINARY_DIR}/tests/out)
  set_tests_properties(UiShot.AgentPane PROPERTIES TIMEOUT 180)
endif()
