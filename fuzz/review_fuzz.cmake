# The review panel's parsers alone (see pr_review_fuzz.cmake for why the fuzz build avoids the app).
include(${CMAKE_CURRENT_SOURCE_DIR}/pr_review_fuzz.cmake)
if(DRAV_FUZZ)
  if(NOT TARGET drav_review_fuzz)
    add_library(drav_review_fuzz STATIC ${CMAKE_SOURCE_DIR}/apps/drav/src/review/diff.cpp
      ${CMAKE_SOURCE_DIR}/apps/drav/src/lsp/client.cpp)
    target_include_directories(drav_review_fuzz PUBLIC ${CMAKE_SOURCE_DIR}/apps/drav/src)
    target_compile_options(drav_review_fuzz PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
    target_link_libraries(drav_review_fuzz PUBLIC drav_pr_review_fuzz drav_core drav_platform)
  endif()
  set(FUZZ_LIBS drav_review_fuzz)
endif()
