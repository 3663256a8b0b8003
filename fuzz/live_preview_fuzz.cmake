# The preview's DevTools texts alone, without the socket (see pr_review_fuzz.cmake for why the
# fuzz build avoids the app).
if(DRAV_FUZZ)
  if(NOT TARGET drav_live_preview_fuzz)
    set(_src ${CMAKE_SOURCE_DIR}/apps/drav/src)
    add_library(drav_live_preview_fuzz STATIC ${_src}/live_preview/cdp_text.cpp ${_src}/agent/context/classify.cpp)
    target_include_directories(drav_live_preview_fuzz PUBLIC ${_src})
    target_compile_options(drav_live_preview_fuzz PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
    target_link_libraries(drav_live_preview_fuzz PUBLIC drav_core drav_platform drav_shell PkgConfig::TURBOJPEG)
  endif()
  set(FUZZ_LIBS drav_live_preview_fuzz)
else()
  set(FUZZ_LIBS drav_app)
endif()
