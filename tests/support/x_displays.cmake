# Window tests that drive the real window through a window manager share a few X servers
# per ctest run instead of starting a server and openbox each: XDisplays.Start brings them up
# (tests/support/x_displays.sh), XDisplays.Stop ends them. Each such test takes one server by
# DRAV_X_DISPLAY_FILE and holds its lock while it runs, since it moves the pointer and reads
# the screen; a test whose server is not up starts its own, as without the fixture.
# Included from tests/CMakeLists.txt once the test executables are known (DRAV_TEST_DIRS).
find_program(DRAV_XVFB Xvfb)
find_program(DRAV_OPENBOX openbox)
if(NOT DRAV_XVFB OR NOT DRAV_OPENBOX)
  return()
endif()

set(DRAV_X_DISPLAYS 3 CACHE STRING "X servers the window tests of one ctest run share")
# The suites that take a shared server; the rest of their executables' tests do not.
set(DRAV_X_DISPLAY_SUITES WindowEdges MainWindowSmoke CloudJobsWindow)

set(_dir ${CMAKE_BINARY_DIR}/tests/x-displays)
set(_script ${CMAKE_CURRENT_LIST_DIR}/x_displays.sh)
add_test(NAME XDisplays.Start COMMAND bash ${_script} start ${_dir} ${DRAV_X_DISPLAYS})
add_test(NAME XDisplays.Stop COMMAND bash ${_script} stop ${_dir})
set_tests_properties(XDisplays.Start PROPERTIES FIXTURES_SETUP XDisplays TIMEOUT 300)
set_tests_properties(XDisplays.Stop PROPERTIES FIXTURES_CLEANUP XDisplays TIMEOUT 60)

# The tests are discovered when ctest runs, so the properties are set then, from the lists
# gtest_discover_tests leaves in <target>_TESTS; the servers are handed out in turn.
list(JOIN DRAV_X_DISPLAY_SUITES "|" _suites)
set(_lists "")
foreach(t ${DRAV_TEST_DIRS})
  string(APPEND _lists " ${t}_TESTS")
endforeach()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/x_display_tests.cmake "set(_drav_x_next 0)
foreach(_drav_list ${_lists})
  foreach(_drav_t IN LISTS \${_drav_list})
    if(_drav_t MATCHES \"^(${_suites})\\\\.\")
      math(EXPR _drav_x \"\${_drav_x_next} % ${DRAV_X_DISPLAYS}\")
      math(EXPR _drav_x_next \"\${_drav_x_next} + 1\")
      set_tests_properties(\${_drav_t} PROPERTIES FIXTURES_REQUIRED XDisplays RESOURCE_LOCK drav_x_display_\${_drav_x}
        ENVIRONMENT_MODIFICATION \"DRAV_X_DISPLAY_FILE=set:${_dir}/\${_drav_x}\")
    endif()
  endforeach()
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/x_display_tests.cmake)
