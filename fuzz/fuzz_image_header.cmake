# The image readers and the preview's screenshot loader alone, without the window (see
# pr_review_fuzz.cmake for why the fuzz build avoids the app).
if(DRAV_FUZZ)
  if(NOT TARGET drav_image_header_fuzz)
    set(_src ${CMAKE_SOURCE_DIR}/apps/drav/src)
    add_library(drav_image_header_fuzz STATIC ${_src}/agent/relay_client/tools/image_attach.cpp
      ${_src}/tools/preview_shot.cpp)
    target_include_directories(drav_image_header_fuzz PUBLIC ${_src})
    target_include_directories(drav_image_header_fuzz PRIVATE ${STB_INCLUDE})
    target_compile_options(drav_image_header_fuzz PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
    target_link_libraries(drav_image_header_fuzz PUBLIC drav_core drav_platform PkgConfig::WEBP)
  endif()
  set(FUZZ_LIBS drav_image_header_fuzz)
else()
  set(FUZZ_LIBS drav_app)
endif()
