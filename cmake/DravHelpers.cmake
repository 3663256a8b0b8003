# Our own targets get the strict warnings; third-party code does not.
function(drav_strict target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # clang's warnings differ from g++'s; the fuzz build must not stop on them.
  if(NOT DRAV_FUZZ)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A library of ours: every .cpp under src/ (globbed, so new files need no edit here).
function(drav_library name dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/src/*.cpp ${dir}/src/*.c)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${dir}/include PRIVATE ${dir}/src)
    drav_strict(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${dir}/include)
  endif()
endfunction()

# Links for a library that may be INTERFACE while it has no sources yet.
function(drav_link name visibility)
  get_target_property(_type ${name} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${name} INTERFACE ${ARGN})
  else()
    target_link_libraries(${name} ${visibility} ${ARGN})
  endif()
endfunction()

