#pragma once
// A framed button with an action word and a keycap of the key that does the same, such as
// "Accept" with "⏎"; the primary form is solid green, the secondary one outlined.
#include <string_view>

#include "drav/ui/color.h"
#include "drav/ui/painter.h"

namespace drav::agent {

struct KeyHintResponse {
  bool clicked = false;
  bool hovered = false;
  ui::Rect rect;
};

// The outer frame's look.
struct KeyHintFrame {
  ui::Rgba fill;
  ui::Stroke stroke;  // none on the primary button
};
KeyHintFrame key_hint_frame(bool primary);

// Size of the whole button for the texts.
ui::Vec2 key_hint_button_size(std::string_view label, std::string_view key_hint);
// Paints the label and keycap row with its top-left at origin (inside the frame's margins).
void key_hint_button_contents(ui::Painter& p, ui::Vec2 origin, std::string_view label, std::string_view key_hint,
                              bool primary);
// Paints the keycap's text centred on the point.
void key_hint_badge_text(ui::Painter& p, ui::Vec2 centre, std::string_view key_hint, bool primary);
// Paints the whole button into its rect.
void paint_key_hint_button(ui::Painter& p, ui::Rect rect, std::string_view label, std::string_view key_hint,
                           bool primary);

// Draws the button at the cursor; a click anywhere on it counts.
KeyHintResponse key_hint_button(std::string_view label, std::string_view key_hint, bool primary);

}  // namespace drav::agent
