# A draw list past 65,536 vertices, under each renderer.
target_sources(ui-shot PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ui_shot_many_vertices.cpp)

find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  foreach(renderer gl3 gl2)
    add_test(NAME UiShot.ManyVertices_${renderer}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ui_shot_many_vertices.sh $<TARGET_FILE:ui-shot> $<TARGET_FILE:png-probe>
              ${CMAKE_BINARY_DIR}/tests/out ${renderer})
    set_tests_properties(UiShot.ManyVertices_${renderer} PROPERTIES TIMEOUT 120)
  endforeach()
endif()
