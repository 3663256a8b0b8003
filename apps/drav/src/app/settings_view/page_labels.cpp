/*
 * Draws labels, buttons and values either at the layout cursor or in a slot of a right-to-left
 * row. The painted helpers measure the text first, reserve a rectangle of that size, then record
 * the text at its centre through settings_paint. In a row the slot must be placed before the
 * control is drawn, because the button is given no position of its own.
 */
#include "app/settings_view/page_labels.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "drav/ui/rtl_row.h"
#include "drav/ui/widgets.h"

namespace drav::app {

void page_gap(float height) { ImGui::Dummy(ImVec2(0, height)); }

void page_label(std::string_view text, ui::FontId font, ui::Rgba colour, float wrap) {
  ui::font_text(text, font, colour, wrap);
}

float font_line_height(ui::FontId font) {
  ui::FontScope f(font);
  return ImGui::GetTextLineHeight();
}

ui::Rect painted_label(std::string_view text, ui::FontId font, ui::Rgba colour) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float h = font_line_height(font);
  const float w = ui::text_width(text, font);
  ImGui::Dummy(ImVec2(w, h));
  const ui::Rect r{{pos.x, pos.y}, {pos.x + w, pos.y + h}};
  settings_paint([&](ui::Painter& p) { p.text(r.center(), text, font, colour); });
  return r;
}

ControlResponse row_button(ui::RightToLeftRow& row, std::string_view text, bool enabled, float min_width,
                           float min_height) {
  const ui::FontId font = ui::medium_font(12.5f);
  // The slot has to match the button drawn into it, so both get the same minimums. A text 60 wide
  // needs 84; with a min_width of 100 it gets 100.
  const float w = std::max(min_width, ui::text_width(text, font) + 24);
  const float h = std::max({min_height, kSettingsInteractHeight, font_line_height(font) + 12});
  row.place({w, h});
  return settings_button(text, enabled, min_width, min_height);
}

void paint_open_chevron(ui::Painter& p, ui::Vec2 c, float open, ui::Rgba colour) {
  // Rotated with y downwards, so a quarter turn points the tip down.
  const float a = open * float(M_PI) * 0.5f;
  const float cs = std::cos(a), sn = std::sin(a);
  // Turns a point about c. The tip (1.98, 0) stays to the right at open 0 and lands at (0, 1.98),
  // below c, at open 1.
  auto at = [&](float x, float y) { return ui::Vec2{c.x + x * cs - y * sn, c.y + x * sn + y * cs}; };
  const ui::Stroke s{1.6f, colour};
  p.line(at(-1.98f, -3.6f), at(1.98f, 0), s);
  p.line(at(-1.98f, 3.6f), at(1.98f, 0), s);
}

void row_value(ui::RightToLeftRow& row, std::string_view text, ui::FontId font, ui::Rgba colour) {
  const ui::Rect r = row.place({ui::text_width(text, font), font_line_height(font)});
  settings_paint([&](ui::Painter& p) { p.text(r.center(), text, font, colour); });
}

}  // namespace drav::app
