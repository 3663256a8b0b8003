#pragma once
// The review panel's theme colours and text placement, shared by its list and its editor.
#include <string_view>

#include "drav/ui/color.h"
#include "drav/ui/font_id.h"
#include "drav/ui/painter.h"
#include "drav/ui/widgets.h"

namespace drav::review::paint {

inline ui::Rgba pick(ui::Rgba dark, ui::Rgba light) { return ui::is_light_theme() ? light : dark; }
inline ui::Rgba removed_red() { return pick(ui::rgb(0xe0, 0x55, 0x55), ui::rgb(0xc0, 0x27, 0x2c)); }
inline ui::Rgba added_green() { return pick(ui::rgb(0xb4, 0xfa, 0x72), ui::rgb(0x0f, 0x6e, 0x2a)); }
inline ui::Rgba primary() { return pick(ui::rgb(0xe6, 0xe6, 0xe6), ui::rgb(0x17, 0x18, 0x1b)); }
inline ui::Rgba muted() { return pick(ui::rgb(0x9b, 0x9b, 0x9b), ui::rgb(0x5f, 0x61, 0x67)); }

// Text whose left edge is at x, centred on cy.
inline void text_left(ui::Painter& p, float x, float cy, std::string_view text, ui::FontId font, ui::Rgba color) {
  p.text(ui::Vec2{x + ui::text_width(text, font) / 2, cy}, text, font, color);
}
// Text whose right edge is at x, centred on cy.
inline void text_right(ui::Painter& p, float x, float cy, std::string_view text, ui::FontId font, ui::Rgba color) {
  p.text(ui::Vec2{x - ui::text_width(text, font) / 2, cy}, text, font, color);
}

}  // namespace drav::review::paint
