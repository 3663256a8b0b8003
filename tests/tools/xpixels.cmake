# xpixels: counts and finds pixels of given colours on the X screen, for the window scripts.
find_package(X11 REQUIRED)
add_executable(xpixels ${CMAKE_CURRENT_LIST_DIR}/xpixels.cpp)
target_link_libraries(xpixels PRIVATE X11::X11)
drav_strict(xpixels)
set_target_properties(xpixels PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
