# Screenshots of the new-session menu, the export and hand-off windows and the recovery window in both themes.
add_executable(session-dialogs-shot ${CMAKE_CURRENT_LIST_DIR}/session_dialogs_shot.cpp)
target_link_libraries(session-dialogs-shot PRIVATE drav_shot_core drav_app)
drav_strict(session-dialogs-shot)
set_target_properties(session-dialogs-shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)

find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  foreach(scene NewSessionMenu ExportOptions ExportDone HandoffForm HandoffRunning HandoffFailed Recovery Notifications ToastAlert)
    foreach(theme light dark)
      add_test(NAME Screenshot.${scene}_${theme}
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/session_dialogs_shot.sh $<TARGET_FILE:session-dialogs-shot>
                $<TARGET_FILE:png-probe> ${CMAKE_BINARY_DIR}/tests/out ${scene} ${theme})
      set_tests_properties(Screenshot.${scene}_${theme} PROPERTIES TIMEOUT 120)
    endforeach()
  endforeach()
endif()
