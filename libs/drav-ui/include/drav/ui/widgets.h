#pragma once
#include <string>
#include <string_view>

#include "drav/ui/color.h"
#include "drav/ui/font_id.h"
#include "drav/ui/painter.h"

struct ImGuiContext;
struct ImFont;

namespace drav::ui {

FontId bold_font(float size);
FontId medium_font(float size);
// "mono-bold" when the context's font set has it, else monospace. Only while a frame is built.
FontId mono_bold_font(ImGuiContext* ctx, float size);

// Pushes the font of an identifier for the scope, drawn at exactly its size. A scope may end
// after the window it began in has ended (a popup's rows, a tooltip's text).
class FontScope {
 public:
  explicit FontScope(FontId id);
  ~FontScope();
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;

 private:
  ImFont* font_ = nullptr;
  const void* window_ = nullptr;  // the window whose draw list took the font's texture
  float saved_scale_ = 1.0f;
};

// Text in a font and colour, wrapped at `wrap_width` points from the cursor when > 0.
void font_text(std::string_view text, FontId font, Rgba colour, float wrap_width = 0.0f);

// The last drawn item's rectangle.
Rect last_item_rect();

// Text width on one line, unwrapped, in the given font.
float text_width(std::string_view text, FontId font);

// Key-cap chip (w + 7 by 13 points, 11 pt label); returns the chip's frame.
Rect keycap_chip(std::string_view key_text, Painter* painter = nullptr);
// The width keycap_chip takes for this text.
float keycap_chip_width(std::string_view key_text);
// A full-width rule 1 point high in the colour.
Rect fill_available_rect(Rgba color, Painter* painter = nullptr);
// 4 points, a 1-point row with a line 12 points inside each edge, 4 points.
Rect paint_divider_line(Painter* painter = nullptr);

// A single- or multi-line text field whose caret is painted in the accent colour;
// `extra_flags` are further ImGuiInputTextFlags (a masked password, read-only).
struct TextFieldResult {
  bool changed = false;
  bool submitted = false;  // Enter in a single-line field
  bool active = false;
};
TextFieldResult text_field(std::string_view id, std::string& text, std::string_view hint = {},
                           bool multiline = false, float width = 0.0f, float height = 0.0f,
                           int extra_flags = 0);

// The padding a resizable window needs so that its content stays clear of the resize strips
// along its edges and the grips in its lower corners, which reach into the window; a press on
// any of its text then lands on the text. Taken before the window begins, in its font.
Vec2 resizable_window_padding();

// True once per press of the chord for the first caller in a frame; that caller then owns
// the key, so later widgets of the same frame do not see it.
bool take_chord(int key_chord, unsigned owner_id);

}  // namespace drav::ui
