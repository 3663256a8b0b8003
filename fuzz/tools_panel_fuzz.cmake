# The tools panel's readers of relay notes and search output alone (see pr_review_fuzz.cmake
# for why the fuzz build avoids the app).
if(DRAV_FUZZ)
  if(NOT TARGET drav_tools_panel_fuzz)
    set(_records ${CMAKE_SOURCE_DIR}/apps/drav/src/agent/relay_client/wire/records)
    add_library(drav_tools_panel_fuzz STATIC ${_records}/memory.cpp ${_records}/search_hits.cpp)
    target_include_directories(drav_tools_panel_fuzz PUBLIC ${CMAKE_SOURCE_DIR}/apps/drav/src)
    target_compile_options(drav_tools_panel_fuzz PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
    target_link_libraries(drav_tools_panel_fuzz PUBLIC drav_core drav_platform)
  endif()
  set(FUZZ_LIBS drav_tools_panel_fuzz)
else()
  set(FUZZ_LIBS drav_app)
endif()
