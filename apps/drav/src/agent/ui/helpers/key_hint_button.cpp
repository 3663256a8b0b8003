/*
 * Measures, paints and runs a button that holds a label and, to its right, a small cap with the
 * key hint. Measuring and painting share the same fonts, margins and row_size, so a change to one
 * of these moves both together. The key_hint_button function ties them up: it reserves the
 * measured size, reads the mouse, then paints into that rect.
 */
#include "agent/ui/helpers/key_hint_button.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "agent/ui/helpers/text_fit.h"

namespace drav::agent {
namespace {

constexpr float kMarginX = 9, kMarginY = 4, kSpacing = 6;
constexpr float kCapMarginX = 4, kCapMarginY = 1;

ui::FontId label_font() { return ui::proportional_font(11.5f); }
ui::FontId cap_font() { return ui::proportional_font(9.5f); }

// The cap is 11.5 high, from a font of 9.5 and a margin of 1 above and below.
ui::Vec2 cap_size(std::string_view key_hint) {
  return {measure_text_width(cap_font(), key_hint) + 2 * kCapMarginX, cap_font().size + 2 * kCapMarginY};
}

// The row is as high as the taller of label and cap, and its width includes the gap between them.
ui::Vec2 row_size(std::string_view label, std::string_view key_hint) {
  const ui::Vec2 cap = cap_size(key_hint);
  return {measure_text_width(label_font(), label) + kSpacing + cap.x, std::max(label_font().size, cap.y)};
}

}  // namespace

KeyHintFrame key_hint_frame(bool primary) {
  if (primary) return {ui::themed(ui::rgb(0x0F, 0x6E, 0x2A), ui::rgb(0xB4, 0xFA, 0x72)), ui::Stroke{}};
  return {ui::themed(ui::rgb(0xFF, 0xFF, 0xFF), ui::rgb(0x1D, 0x1D, 0x1D)),
          ui::Stroke{1, ui::themed(ui::rgb(0xD5, 0xD6, 0xDA), ui::rgb(0x2A, 0x2A, 0x2A))}};
}

// A label 40 wide and a hint 10 wide give a cap of 18, a row of 64 and a button 82 wide.
ui::Vec2 key_hint_button_size(std::string_view label, std::string_view key_hint) {
  const ui::Vec2 row = row_size(label, key_hint);
  return {row.x + 2 * kMarginX, row.y + 2 * kMarginY};
}

void key_hint_badge_text(ui::Painter& p, ui::Vec2 centre, std::string_view key_hint, bool primary) {
  const ui::Rgba colour = primary ? ui::themed(ui::rgb(0xF5, 0xF5, 0xF6), ui::rgb(0x05, 0x05, 0x05))
                                  : ui::themed(ui::rgb(0x24, 0x26, 0x2B), ui::rgb(0xFF, 0xFF, 0xFF));
  p.text(centre, key_hint, cap_font(), colour);
}

// The origin is the corner of the row inside the margins, not of the button. Label and cap are
// both centred on the row's middle line.
void key_hint_button_contents(ui::Painter& p, ui::Vec2 origin, std::string_view label, std::string_view key_hint,
                              bool primary) {
  const ui::Vec2 row = row_size(label, key_hint);
  const float cy = origin.y + row.y / 2;
  const float lw = measure_text_width(label_font(), label);
  const ui::Rgba label_colour = primary ? ui::themed(ui::rgb(0xFF, 0xFF, 0xFF), ui::rgb(0x05, 0x05, 0x05))
                                        : primary_text_color();
  p.text({origin.x + lw / 2, cy}, label, label_font(), label_colour);
  const ui::Vec2 cap = cap_size(key_hint);
  const float cx0 = origin.x + lw + kSpacing;
  const ui::Rect cap_rect{{cx0, cy - cap.y / 2}, {cx0 + cap.x, cy + cap.y / 2}};
  // On a primary button the cap is translucent black, so it darkens the fill beneath it.
  const ui::Rgba cap_fill = primary ? ui::Rgba{0, 0, 0, 60}
                                    : ui::themed(ui::rgb(0xE4, 0xE5, 0xE8), ui::rgb(0x2A, 0x2A, 0x2A));
  p.rect(cap_rect, 3, cap_fill, ui::Stroke{1, ui::themed(ui::rgb(0xC9, 0xCB, 0xD0), ui::rgb(0x2A, 0x2A, 0x2A))});
  key_hint_badge_text(p, cap_rect.center(), key_hint, primary);
}

void paint_key_hint_button(ui::Painter& p, ui::Rect rect, std::string_view label, std::string_view key_hint,
                           bool primary) {
  const KeyHintFrame frame = key_hint_frame(primary);
  p.rect(rect, 6, frame.fill, frame.stroke);
  // These are the margins that key_hint_button_size added, so a rect of that size leaves equal
  // space on opposite sides.
  key_hint_button_contents(p, {rect.min.x + kMarginX, rect.min.y + kMarginY}, label, key_hint, primary);
}

KeyHintResponse key_hint_button(std::string_view label, std::string_view key_hint, bool primary) {
  KeyHintResponse out;
  const ui::Vec2 size = key_hint_button_size(label, key_hint);
  // Read before the button is placed, because the button moves the cursor on.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // The label tells buttons in one window apart; two with the same label need a different ID scope
  // around them.
  ImGui::PushID(label.data(), label.data() + label.size());
  out.clicked = ImGui::InvisibleButton("##key_hint", ImVec2(size.x, size.y));
  ImGui::PopID();
  out.hovered = ImGui::IsItemHovered();
  if (out.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  out.rect = ui::Rect{{pos.x, pos.y}, {pos.x + size.x, pos.y + size.y}};
  ui::DrawListPainter p = ui::window_painter();
  paint_key_hint_button(p, out.rect, label, key_hint, primary);
  return out;
}

}  // namespace drav::agent
