#pragma once
// Small pieces of interface over everything else, each in a floating area: the invisible
// backdrop that takes a click outside an open menu, the "↓ Jump to latest" pill, a floating
// note, the body of a tooltip shown above a widget, and the model panel's area.
#include <functional>
#include <string>
#include <string_view>

#include "drav/ui/area.h"
#include "drav/ui/color.h"
#include "drav/ui/font_id.h"
#include "drav/ui/painter.h"

namespace drav::agent {

struct BackdropResponse {
  ui::AreaResponse area;
  bool clicked = false;  // the primary button clicked the backdrop this frame
};
// An invisible click target over the whole viewport; a popup shown after it (or in the
// tooltip order) lies above it.
BackdropResponse show_click_backdrop(const ui::AreaSettings& settings);

struct PillResponse {
  ui::AreaResponse area;
  bool hovered = false;
  bool clicked = false;
};
// Fill and label of the pill by hover state.
struct PillLook {
  ui::Rgba fill;
  ui::Rgba label;
};
PillLook jump_pill_look(bool hovered);
// Paints the pill into its rect: shadow, fill, border, centred label.
void paint_jump_to_latest_pill(ui::Painter& p, ui::Rect rect, bool hovered, std::string_view label, ui::FontId font);
PillResponse show_jump_to_latest_pill(const ui::AreaSettings& settings, ui::Vec2 size, std::string_view label,
                                      ui::FontId font);

ui::AreaResponse show_floating_note_body(const ui::AreaSettings& settings, std::string note, ui::Rgba accent);

// A filled box of the given size with the text 10 points in, centred vertically.
void paint_tooltip_box(ui::Painter& p, ui::Rect box, std::string_view text);
ui::AreaResponse tooltip_above_contents(const ui::AreaSettings& settings, ui::Vec2 box_size, std::string_view text);

// The model panel's area at the pane's fade, its background, and `body` inside.
ui::AreaResponse show_model_panel_area(const ui::AreaSettings& settings, float fade, const std::function<void()>& body);

}  // namespace drav::agent
