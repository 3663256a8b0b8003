// The two ImDrawList::AddText overloads, wrapped with --wrap in imgui's link options: the hook
// sees the font and the text, then the toolkit's own code draws it.
#include "text_hook.h"

#include <imgui.h>
#include <imgui_internal.h>

extern "C" {

void (*drav_text_drawn_hook)(const ImFont*, const char*, const char*) = nullptr;
bool (*drav_text_run_hook)(ImDrawList*, const ImFont*, float, const ImVec2&, unsigned int, const char*, const char*,
                           float, const ImVec4*) = nullptr;

// ImDrawList::AddText(const ImFont*, float, const ImVec2&, ImU32, const char*, const char*, float, const ImVec4*)
void __real__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(ImDrawList*, const ImFont*, float,
                                                                          const ImVec2&, ImU32, const char*,
                                                                          const char*, float, const ImVec4*);
void __wrap__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(ImDrawList* self, const ImFont* font,
                                                                          float size, const ImVec2& pos, ImU32 col,
                                                                          const char* begin, const char* end,
                                                                          float wrap, const ImVec4* clip) {
  if (drav_text_run_hook && drav_text_run_hook(self, font, size, pos, col, begin, end, wrap, clip)) return;
  if (drav_text_drawn_hook && begin) drav_text_drawn_hook(font ? font : self->_Data->Font, begin, end);
  __real__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(self, font, size, pos, col, begin, end, wrap,
                                                                       clip);
}

// ImDrawList::AddText(const ImVec2&, ImU32, const char*, const char*)
void __real__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(ImDrawList*, const ImVec2&, ImU32, const char*, const char*);
void __wrap__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(ImDrawList* self, const ImVec2& pos, ImU32 col,
                                                     const char* begin, const char* end) {
  if (drav_text_run_hook && drav_text_run_hook(self, nullptr, 0.0f, pos, col, begin, end, 0.0f, nullptr)) return;
  if (drav_text_drawn_hook && begin) drav_text_drawn_hook(self->_Data->Font, begin, end);
  __real__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(self, pos, col, begin, end);
}

}  // extern "C"
