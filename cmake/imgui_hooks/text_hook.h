#pragma once
// Every text the toolkit draws into a draw list passes this hook first (the linker routes
// ImDrawList::AddText through it), so the font atlas can bake glyphs it lacks on first use.
struct ImFont;
struct ImDrawList;
struct ImVec2;
struct ImVec4;

extern "C" {
// Set by the atlas owner; null until then. `end` may be null (the text ends at its zero).
extern void (*drav_text_drawn_hook)(const ImFont* font, const char* begin, const char* end);
// Set by the paint replay: true when it drew the call itself (the glyph hook is then its
// business); false lets the toolkit draw it.
extern bool (*drav_text_run_hook)(ImDrawList* list, const ImFont* font, float size, const ImVec2& pos,
                                  unsigned int col, const char* begin, const char* end, float wrap,
                                  const ImVec4* clip);
}
