#pragma once
// Tooltips above a widget, clickable menu rows with an optional icon and shortcut badge, the
// badge itself, and the labelled drop-down.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "drav/ui/color.h"
#include "drav/ui/painter.h"

namespace drav::agent {

inline constexpr float kTooltipHeight = 24.0f;
// Tooltip text and bubble, in inverted colours.
inline ui::Rgba tooltip_text_colour() { return ui::themed(ui::rgb(0xF0, 0xF1, 0xF2), ui::rgb(0x22, 0x26, 0x28)); }
inline ui::Rgba tooltip_fill_colour() { return ui::themed(ui::rgb(0x24, 0x26, 0x2B), ui::rgb(0xB9, 0xBD, 0xBA)); }
ui::FontId tooltip_font();

// Where a bubble for a text of that width goes: centred over the anchor, 6 points from either
// screen edge (centred when the screen is too narrow). `keep_on_screen` keeps it 6 points below
// the top (the painted tooltip); otherwise it sits 6 points above the anchor, unclamped.
ui::Rect tooltip_bubble_rect(ui::Rect anchor, float text_width, float screen_right, bool keep_on_screen);

// The bubble in its own area of the tooltip order, id ("tools_tt_above", text).
void show_tooltip_above(ui::Rect anchor, std::string_view text);
// The same bubble painted straight onto the top layer.
void show_text_tooltip(ui::Rect anchor, std::string_view text);
// Paints the bubble of show_text_tooltip with a given painter and screen width.
void paint_text_tooltip(ui::Painter& p, ui::Rect anchor, std::string_view text, float screen_right);

// Draws a glyph: painter, colour, centre x, centre y, and a number the row passes as 0.5.
using MenuIconPainter = std::function<void(ui::Painter&, ui::Rgba, float, float, float)>;

struct MenuRowResponse {
  bool clicked = false;
  bool hovered = false;
  ui::Rect rect;
};
// A 26-point row across the available width; a disabled row senses hover only.
MenuRowResponse menu_item_row(std::string_view row_id, std::string_view label, const MenuIconPainter& icon,
                              std::optional<std::string_view> shortcut, bool enabled);
// Paints a row's contents into its rect with the wash strength t (for tests and the row).
void paint_menu_row(ui::Painter& p, ui::Rect row, float wash, std::string_view label, const MenuIconPainter& icon,
                    std::optional<std::string_view> shortcut, bool enabled);

// A keycap of the text: (text width + 12) by 18, its right edge at right_x.
void paint_shortcut_badge(ui::Painter& p, std::string_view text, float right_x, float centre_y);

// A drop-down: the closed box shows `current_text` in `width` points (0: the available width);
// `contents` fills the open list. True while it is open.
bool labeled_dropdown(std::string_view id, std::string_view current_text, float width,
                      const std::function<void()>& contents);

}  // namespace drav::agent
