# Dear ImGui 1.90.1 from the Debian source package that scripts/install-deps unpacks.
set(IMGUI_DIR ${CMAKE_SOURCE_DIR}/third_party/imgui-1.90.1)
if(NOT EXISTS ${IMGUI_DIR}/imgui.h)
  message(FATAL_ERROR "ImGui source missing: run scripts/install-deps")
endif()
add_library(imgui STATIC
  ${IMGUI_DIR}/imgui.cpp ${IMGUI_DIR}/imgui_draw.cpp ${IMGUI_DIR}/imgui_tables.cpp
  ${IMGUI_DIR}/imgui_widgets.cpp ${IMGUI_DIR}/imgui_demo.cpp
  ${IMGUI_DIR}/misc/freetype/imgui_freetype.cpp
  ${IMGUI_DIR}/backends/imgui_impl_glfw.cpp
  ${IMGUI_DIR}/backends/imgui_impl_opengl3.cpp
  ${IMGUI_DIR}/backends/imgui_impl_opengl2.cpp
  ${CMAKE_SOURCE_DIR}/cmake/imgui_hooks/text_hook.cpp)
target_include_directories(imgui SYSTEM PUBLIC ${IMGUI_DIR} ${IMGUI_DIR}/backends ${IMGUI_DIR}/misc/freetype
  ${CMAKE_SOURCE_DIR}/cmake/imgui_hooks)
# Text drawn by the toolkit passes the atlas's glyph hook first (imgui_hooks/text_hook.cpp).
target_link_options(imgui INTERFACE
  "LINKER:--wrap=_ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4"
  "LINKER:--wrap=_ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_")
# stb_truetype stays available beside FreeType so the two builders can be compared.
target_compile_definitions(imgui PUBLIC IMGUI_USE_WCHAR32 IMGUI_ENABLE_FREETYPE IMGUI_ENABLE_STB_TRUETYPE)
# Without the debug tools every allocation also counts itself in the current context, and the
# font worker's atlas build would write the same counters the GUI thread writes. Nothing here
# shows those tools; the switch changes no type the headers declare, so it stays private.
target_compile_definitions(imgui PRIVATE IMGUI_DISABLE_DEBUG_TOOLS)
target_link_libraries(imgui PUBLIC Freetype::Freetype glfw OpenGL::GL ${CMAKE_DL_LIBS})
set_target_properties(imgui PROPERTIES POSITION_INDEPENDENT_CODE ON)
