add_executable(dnd-window ${CMAKE_CURRENT_LIST_DIR}/dnd_window.cpp)
target_link_libraries(dnd-window PRIVATE drav_app)
drav_strict(dnd-window)
set_target_properties(dnd-window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)

find_program(XVFB_RUN xvfb-run)
find_program(XDOTOOL xdotool)
find_program(XCLIP xclip)
if(XVFB_RUN AND XDOTOOL AND XCLIP)
  add_test(NAME PasteFailure.WindowUnderXvfb
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/dnd_window.sh $<TARGET_FILE:dnd-window> $<TARGET_FILE:xdnd-source>
            $<TARGET_FILE:png-probe> ${CMAKE_BINARY_DIR}/tests/out/dnd
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(PasteFailure.WindowUnderXvfb PROPERTIES TIMEOUT 300)
endif()
