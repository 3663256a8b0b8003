# The cards draw in the headless toolkit harness of the tests.
if(NOT TARGET fuzz_card_harness)
  add_library(fuzz_card_harness STATIC ${CMAKE_SOURCE_DIR}/tests/support/ui_harness.cpp)
  target_include_directories(fuzz_card_harness PUBLIC ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(fuzz_card_harness PUBLIC drav_app)
endif()
set(FUZZ_LIBS fuzz_card_harness)
