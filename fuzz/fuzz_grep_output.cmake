include(${CMAKE_CURRENT_SOURCE_DIR}/tools_panel_fuzz.cmake)
