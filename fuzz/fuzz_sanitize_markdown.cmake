include(${CMAKE_CURRENT_SOURCE_DIR}/pr_review_fuzz.cmake)
# cmark-gfm is the oracle the output is rendered by.
list(APPEND FUZZ_LIBS ${CMARK_GFM_LIB} ${CMARK_GFM_EXT_LIB})
