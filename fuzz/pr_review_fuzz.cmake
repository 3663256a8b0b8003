# The review's text code alone: under the fuzz build's GNU ld, linking the whole app pulls in the
# agent session, whose model and drawing libraries refer to each other.
if(DRAV_FUZZ)
  if(NOT TARGET drav_pr_review_fuzz)
    add_library(drav_pr_review_fuzz STATIC ${CMAKE_SOURCE_DIR}/apps/drav/src/pr_review/diff.cpp
      ${CMAKE_SOURCE_DIR}/apps/drav/src/pr_review/report.cpp ${CMAKE_SOURCE_DIR}/apps/drav/src/startup/session_secrets.cpp)
    target_include_directories(drav_pr_review_fuzz PUBLIC ${CMAKE_SOURCE_DIR}/apps/drav/src)
    target_compile_options(drav_pr_review_fuzz PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
    # The report renders its Markdown through cmark-gfm.
    target_link_libraries(drav_pr_review_fuzz PUBLIC drav_core drav_platform ${CMARK_GFM_LIB} ${CMARK_GFM_EXT_LIB})
  endif()
  set(FUZZ_LIBS drav_pr_review_fuzz)
else()
  set(FUZZ_LIBS drav_app)
endif()
