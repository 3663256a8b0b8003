# The keyboard road's scenes join ui-shot.
target_sources(ui-shot PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ui_shot_palette.cpp)

find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME UiShot.PaletteRoad
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ui_shot_palette.sh $<TARGET_FILE:ui-shot> $<TARGET_FILE:png-probe>
            ${CMAKE_BINARY_DIR}/tests/out)
  set_tests_properties(UiShot.PaletteRoad PROPERTIES TIMEOUT 240)
endif()
