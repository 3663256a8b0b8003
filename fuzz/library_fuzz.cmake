# The library's readers alone (see pr_review_fuzz.cmake for why the fuzz build avoids the app):
# its own folder, with the settings folder lookup and the review roots it names.
if(DRAV_FUZZ)
  if(NOT TARGET drav_library_fuzz)
    set(_src ${CMAKE_SOURCE_DIR}/apps/drav/src)
    file(GLOB _library_sources ${_src}/library/*.cpp)
    add_library(drav_library_fuzz STATIC ${_library_sources} ${_src}/settings/data_dirs.cpp ${_src}/settings/hooks.cpp
      ${_src}/settings/text_util.cpp ${_src}/startup/carry_over.cpp ${_src}/startup/review_roots.cpp)
    target_include_directories(drav_library_fuzz PUBLIC ${_src})
    target_compile_options(drav_library_fuzz PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
    target_link_libraries(drav_library_fuzz PUBLIC drav_core drav_platform PkgConfig::ZIP fmt::fmt)
  endif()
  set(FUZZ_LIBS drav_library_fuzz)
else()
  set(FUZZ_LIBS drav_app)
endif()
