# The scenes of the agent pane's rows, cards and model panel join ui-shot.
target_sources(ui-shot PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ui_shot_agent_rows.cpp)

find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME UiShot.AgentRows
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ui_shot_agent_rows.sh $<TARGET_FILE:ui-shot> $<TARGET_FILE:png-probe>
            ${CMAKE_BINARY_DIR}/tests/out)
  set_tests_properties(UiShot.AgentRows PROPERTIES TIMEOUT 240)
endif()
