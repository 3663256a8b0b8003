#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "drav/ui/font_id.h"
#include "drav/ui/fonts.h"

struct ImGuiContext;
struct ImFont;

namespace drav::ui {

enum class AtlasBuilder : std::uint8_t { FreeType, StbTruetype };

// Installs a font set in the context's atlas. Nothing is baked until rebuild_fonts_if_needed.
void install_font_definitions(ImGuiContext* ctx, FontDefinitions defs);

// Rebuilds the atlas when the set, the wanted sizes or the content scale changed. Call between
// frames; true when the renderer must upload the font texture again.
bool rebuild_fonts_if_needed(ImGuiContext* ctx);
// Later rebuilds pack the new atlas on a worker while frames draw with the old one, which a
// later rebuild_fonts_if_needed call swaps in (returning true). Off by default: tests and
// headless frames want each rebuild done when the call returns.
void set_background_font_builds(ImGuiContext* ctx, bool on);
// Whether a background rebuild is under way (the window keeps drawing until it is in).
bool font_build_running(ImGuiContext* ctx);

// The baked font for an identifier in the current context: the exact size, else the nearest
// larger one (else the largest), and the size is baked at the next rebuild. Null before any
// font set is installed.
ImFont* font_for(FontId id);

// Asks for a glyph the atlas lacks: when a face of the set draws it, it is baked at the next
// rebuild (and a frame is asked for); code points no face draws are remembered as such.
// Without a font every size bakes it; with one, the fonts of that font's pixel height.
void want_glyph(char32_t cp);
void want_glyph(ImFont* font, char32_t cp);
// want_glyph for each code point of the text that `font` has no glyph for; ASCII costs nothing.
void want_missing_glyphs(ImFont* font, std::string_view utf8);

// The text hook the atlas installs (it asks for the glyphs a drawn text lacks).
using TextDrawnHook = void (*)(const ImFont*, const char*, const char*);
TextDrawnHook atlas_text_hook();

// Whether font_for(id) gives the font baked at exactly that size (not a stand-in until the
// next rebuild).
bool font_baked(FontId id);

// Whether the installed set of the context has the family.
bool has_font_family(ImGuiContext* ctx, FontFamily family);

// Fonts and code points a window's first frame draws beside the text styles: baked in the next
// build with the defaults (the fonts in every later one too), so that frame draws them at
// their own sizes and no rebuild, nor a second upload of the texture, follows it. The code
// points come alone, without the blocks that text asking for one of them would bring.
void bake_with_defaults(ImGuiContext* ctx, std::vector<FontId> fonts, std::u32string_view code_points = {});

// Pixels per point of the window; fonts are baked at size × scale.
void set_font_content_scale(ImGuiContext* ctx, float scale);
void set_atlas_builder(ImGuiContext* ctx, AtlasBuilder builder);

struct AtlasStats {
  int width = 0;
  int height = 0;
  std::size_t glyphs = 0;
  std::size_t fonts = 0;
  std::size_t colour_glyphs = 0;       // one per code point and size
  std::size_t colour_code_points = 0;  // distinct
};
AtlasStats atlas_stats(ImGuiContext* ctx);
// The atlas's pixels as the renderer uploads them, as the build made them (on its worker, for a
// background build): one coverage byte per texel, or RGBA once colour glyphs are in. Nothing
// is converted here; null once the renderer has them and the copy is released.
struct AtlasPixels {
  const unsigned char* data = nullptr;
  int width = 0;
  int height = 0;
  bool rgba = false;
};
AtlasPixels atlas_upload_pixels(ImGuiContext* ctx);

// Counts the context's rebuilds: what was measured with an older atlas is stale.
std::uint64_t atlas_generation(ImGuiContext* ctx);

// Drops what this module keeps for a context about to be destroyed.
void forget_font_state(ImGuiContext* ctx);

}  // namespace drav::ui
