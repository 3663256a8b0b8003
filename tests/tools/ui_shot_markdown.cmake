# The agent Markdown scene joins ui-shot (it needs the application's libraries).
target_sources(ui-shot PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ui_shot_markdown.cpp)
target_link_libraries(ui-shot PRIVATE drav_app)

find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  foreach(theme light dark)
    add_test(NAME UiShot.Markdown_${theme}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ui_shot_markdown.sh $<TARGET_FILE:ui-shot> $<TARGET_FILE:png-probe>
              ${CMAKE_BINARY_DIR}/tests/out ${theme} ${CMAKE_SOURCE_DIR}/tests/fixtures/md/structure.md)
    set_tests_properties(UiShot.Markdown_${theme} PROPERTIES TIMEOUT 120)
  endforeach()
endif()
