# Screenshots of the account menu (with the account's photo, also zoomed) and the notification
# centre, checked at a few pixels.
add_executable(account-shot ${CMAKE_CURRENT_LIST_DIR}/account_shot.cpp)
target_link_libraries(account-shot PRIVATE drav_shot_core drav_app)
drav_strict(account-shot)
set_target_properties(account-shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)

find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  foreach(theme light dark)
    foreach(scene menu menu_zoomed centre)
      add_test(NAME AccountMenu.Screenshot_${scene}_${theme}
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/account_shot.sh $<TARGET_FILE:account-shot> $<TARGET_FILE:png-probe>
                ${CMAKE_BINARY_DIR}/tests/out ${scene} ${theme})
      set_tests_properties(AccountMenu.Screenshot_${scene}_${theme} PROPERTIES TIMEOUT 120)
    endforeach()
  endforeach()
endif()
