# The clipboard capture test against a real X server: xvfb-run around the gtest binary.
find_program(XVFB_RUN_FOR_CLIPBOARD xvfb-run)
find_program(XCLIP_FOR_CLIPBOARD xclip)
if(XVFB_RUN_FOR_CLIPBOARD AND XCLIP_FOR_CLIPBOARD AND TARGET app_clipboard_capture_test)
  add_test(NAME ClipboardCaptureXvfb.RealXServer
    COMMAND ${CMAKE_COMMAND} -E env DRAV_CLIPBOARD_XVFB=1
            ${XVFB_RUN_FOR_CLIPBOARD} -a $<TARGET_FILE:app_clipboard_capture_test>
            --gtest_filter=ClipboardCaptureXvfb.*)
  set_tests_properties(ClipboardCaptureXvfb.RealXServer PROPERTIES
    TIMEOUT 60 FAIL_REGULAR_EXPRESSION "SKIPPED|FAILED")
endif()
