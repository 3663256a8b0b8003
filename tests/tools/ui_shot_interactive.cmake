# The interactive scene needs the application library; it joins ui-shot here.
target_sources(ui-shot PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ui_shot_interactive.cpp)
target_link_libraries(ui-shot PRIVATE drav_app)

find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  foreach(theme light dark)
    add_test(NAME Screenshot.Interactive_${theme}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ui_shot_interactive.sh $<TARGET_FILE:ui-shot> $<TARGET_FILE:png-probe>
              ${CMAKE_BINARY_DIR}/tests/out ${theme}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(Screenshot.Interactive_${theme} PROPERTIES TIMEOUT 240)
  endforeach()
endif()
