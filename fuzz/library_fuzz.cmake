# The library's text readers alone (see pr_review_fuzz.cmake for why the fuzz build avoids the app):
# front matter, the records and library.json, with the settings folder lookup they name.
if(DRAV_FUZZ)
  if(NOT TARGET drav_library_fuzz)
    set(_src ${CMAKE_SOURCE_DIR}/apps/drav/src)
    add_library(drav_library_fuzz STATIC ${_src}/library/frontmatter.cpp ${_src}/library/records.cpp
      ${_src}/library/settings_file.cpp ${_src}/settings/data_dirs.cpp ${_src}/settings/hooks.cpp
      ${_src}/settings/text_util.cpp ${_src}/startup/carry_over.cpp)
    target_include_directories(drav_library_fuzz PUBLIC ${_src})
    target_compile_options(drav_library_fuzz PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
    target_link_libraries(drav_library_fuzz PUBLIC drav_core drav_platform)
  endif()
  set(FUZZ_LIBS drav_library_fuzz)
else()
  set(FUZZ_LIBS drav_app)
endif()
