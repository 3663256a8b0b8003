#pragma once
// Every text the toolkit draws into a draw list passes this hook first (the linker routes
// ImDrawList::AddText through it), so the font atlas can bake glyphs it lacks on first use.
struct ImFont;

extern "C" {
// Set by the atlas owner; null until then. `end` may be null (the text ends at its zero).
extern void (*drav_text_drawn_hook)(const ImFont* font, const char* begin, const char* end);
}
