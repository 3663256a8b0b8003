# cursor-probe: prints the name and a hash of the pointer shape the X server shows now.
find_package(X11 REQUIRED)
if(X11_Xfixes_FOUND)
  add_executable(cursor-probe ${CMAKE_CURRENT_LIST_DIR}/cursor_probe.cpp)
  target_link_libraries(cursor-probe PRIVATE X11::X11 X11::Xfixes)
  drav_strict(cursor-probe)
  set_target_properties(cursor-probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
endif()
