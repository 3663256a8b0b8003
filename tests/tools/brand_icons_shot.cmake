# The built-in brand marks drawn from their textures in a real window, checked at a pixel
# inside each shape.
add_executable(brand-icons-shot ${CMAKE_CURRENT_LIST_DIR}/brand_icons_shot.cpp)
target_link_libraries(brand-icons-shot PRIVATE drav_shot_core drav_app)
drav_strict(brand-icons-shot)
set_target_properties(brand-icons-shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)

find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME BrandIcon.Screenshot
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/brand_icons_shot.sh $<TARGET_FILE:brand-icons-shot> $<TARGET_FILE:png-probe>
            ${CMAKE_BINARY_DIR}/tests/out ${CMAKE_SOURCE_DIR}/scripts/make-brand-icons)
  set_tests_properties(BrandIcon.Screenshot PROPERTIES TIMEOUT 120)
endif()
