# The screenshot core other shot tools build on, and ui-shot with its scenes.
add_library(drav_shot_core STATIC ${CMAKE_CURRENT_LIST_DIR}/ui_shot.cpp)
target_include_directories(drav_shot_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_include_directories(drav_shot_core PRIVATE ${STB_INCLUDE})
target_link_libraries(drav_shot_core PUBLIC drav_ui PRIVATE ZLIB::ZLIB)
drav_strict(drav_shot_core)

add_executable(ui-shot ${CMAKE_CURRENT_LIST_DIR}/ui_shot_scenes.cpp ${CMAKE_CURRENT_LIST_DIR}/cards_shot_scenes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_shot_agent_widgets.cpp ${CMAKE_CURRENT_LIST_DIR}/ui_shot_transcript.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decision_cards_shot.cpp)
target_link_libraries(ui-shot PRIVATE drav_shot_core drav_app)
target_compile_definitions(ui-shot PRIVATE DRAV_CARD_FIXTURE_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures/connector_cards")
drav_strict(ui-shot)
# Its scenes come from several files of this folder (ui_shot_*.cmake add theirs).
drav_unity_later(ui-shot BATCH ${DRAV_UNITY_TEST_BATCH})
set_target_properties(ui-shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)

find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  foreach(theme light dark)
    foreach(renderer gl3 gl2)
      add_test(NAME UiShot.Gallery_${theme}_${renderer}
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ui_shot.sh $<TARGET_FILE:ui-shot> $<TARGET_FILE:png-probe>
                ${CMAKE_BINARY_DIR}/tests/out ${theme} ${renderer})
      set_tests_properties(UiShot.Gallery_${theme}_${renderer} PROPERTIES TIMEOUT 120)
    endforeach()
  endforeach()
endif()
if(XVFB_RUN)
  add_test(NAME UiShot.TextScene
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24" $<TARGET_FILE:ui-shot> --scene text
            --theme light --out ${CMAKE_BINARY_DIR}/tests/out/text-light.png)
  set_tests_properties(UiShot.TextScene PROPERTIES PASS_REGULAR_EXPRESSION "renderer opengl3" TIMEOUT 120)
  foreach(theme light dark)
    add_test(NAME UiShot.CardPill_${theme}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/cards_shot.sh $<TARGET_FILE:ui-shot> $<TARGET_FILE:png-probe>
              ${CMAKE_BINARY_DIR}/tests/out ${theme})
    set_tests_properties(UiShot.CardPill_${theme} PROPERTIES TIMEOUT 120)
    add_test(NAME UiShot.DecisionCards_${theme}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/decision_cards_shot.sh $<TARGET_FILE:ui-shot> $<TARGET_FILE:png-probe>
              ${CMAKE_BINARY_DIR}/tests/out ${theme})
    set_tests_properties(UiShot.DecisionCards_${theme} PROPERTIES TIMEOUT 120)
    add_test(NAME UiShot.AgentWidgets_${theme}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/agent_widgets_shot.sh $<TARGET_FILE:ui-shot> $<TARGET_FILE:png-probe>
              ${CMAKE_BINARY_DIR}/tests/out ${theme})
    set_tests_properties(UiShot.AgentWidgets_${theme} PROPERTIES TIMEOUT 120)
    add_test(NAME UiShot.Transcript_${theme}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/transcript_shot.sh $<TARGET_FILE:ui-shot> $<TARGET_FILE:png-probe>
              ${CMAKE_BINARY_DIR}/tests/out ${theme} ${CMAKE_SOURCE_DIR}/tests/fixtures/convo/all_items.json)
    set_tests_properties(UiShot.Transcript_${theme} PROPERTIES TIMEOUT 120)
    add_test(NAME UiShot.TranscriptTurn_${theme}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/transcript_turn_shot.sh $<TARGET_FILE:ui-shot> $<TARGET_FILE:png-probe>
              ${CMAKE_BINARY_DIR}/tests/out ${theme} ${CMAKE_SOURCE_DIR})
    set_tests_properties(UiShot.TranscriptTurn_${theme} PROPERTIES TIMEOUT 120)
  endforeach()
  add_test(NAME UiShot.UnknownSceneIsRefused
    COMMAND $<TARGET_FILE:ui-shot> --scene nothing --out ${CMAKE_BINARY_DIR}/tests/out/none.png)
  set_tests_properties(UiShot.UnknownSceneIsRefused PROPERTIES WILL_FAIL TRUE)
endif()
