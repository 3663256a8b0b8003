# The cards draw in the headless toolkit harness of the tests.
if(NOT TARGET fuzz_card_harness)
  add_library(fuzz_card_harness STATIC ${CMAKE_SOURCE_DIR}/tests/support/ui_harness.cpp)
  target_include_directories(fuzz_card_harness PUBLIC ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(fuzz_card_harness PUBLIC drav_app)
  # In the test build it is test code of the corpus replays and compiled as they are.
  if(NOT DRAV_FUZZ)
    target_compile_options(fuzz_card_harness PRIVATE ${DRAV_TEST_COMPILE_OPTIONS})
    if(NOT DRAV_TEST_DEBUG_INFO)
      target_compile_options(fuzz_card_harness PRIVATE -g0)
    endif()
  endif()
endif()
set(FUZZ_LIBS fuzz_card_harness)
