#pragma once
// Small drawing steps the Billing and Team pages share: spaces, labels, labels the painter
// records, and buttons and values placed in a right-to-left control row.
#include <string_view>

#include "app/settings_view/widgets.h"
#include "drav/ui/font_id.h"

namespace drav::ui {
class RightToLeftRow;
}

namespace drav::app {

void page_gap(float height);
// A toolkit label; wraps `wrap` points from the cursor when above 0.
void page_label(std::string_view text, ui::FontId font, ui::Rgba colour, float wrap = 0);
// A one-line label painted on a rectangle of its size, so checks see it.
ui::Rect painted_label(std::string_view text, ui::FontId font, ui::Rgba colour);
float font_line_height(ui::FontId font);
ControlResponse row_button(ui::RightToLeftRow& row, std::string_view text, bool enabled, float min_width = 0,
                           float min_height = 0);
// The chevron of a collapsible row, centred on c: right when closed (open 0), down when open (1).
void paint_open_chevron(ui::Painter& p, ui::Vec2 c, float open, ui::Rgba colour);
void row_value(ui::RightToLeftRow& row, std::string_view text, ui::FontId font, ui::Rgba colour);

}  // namespace drav::app
