include(${CMAKE_CURRENT_SOURCE_DIR}/review_fuzz.cmake)
