include(${CMAKE_CURRENT_SOURCE_DIR}/live_preview_fuzz.cmake)
