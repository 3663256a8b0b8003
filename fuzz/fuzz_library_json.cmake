include(${CMAKE_CURRENT_SOURCE_DIR}/library_fuzz.cmake)
