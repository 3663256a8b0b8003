include(${CMAKE_CURRENT_SOURCE_DIR}/pr_review_fuzz.cmake)
