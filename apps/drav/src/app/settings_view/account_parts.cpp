/*
 * Supplies the colours, gaps and text lines for the Account page's sections. Painted lines go
 * through the settings painter and then reserve their space with an ImGui item, so later calls can
 * place themselves from that item's rectangle.
 */
#include "app/settings_view/account_parts.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/settings_view/widgets.h"
#include "drav/ui/theme.h"
#include "drav/ui/widgets.h"

namespace drav::app {

// The first three pairs equal those in account_page.cpp; change both sets together, or parts of
// one page will differ in colour.
ui::Rgba account_primary() { return ui::themed(ui::rgb(0x17, 0x18, 0x1B), ui::rgb(0xE6, 0xE6, 0xE6)); }
ui::Rgba account_muted_text() { return ui::themed(ui::rgb(0x5F, 0x61, 0x67), ui::rgb(0x9B, 0x9B, 0x9B)); }
ui::Rgba account_warning_text() { return ui::themed(ui::rgb(0xAD, 0x21, 0x66), ui::rgb(0xF4, 0x72, 0xB6)); }
ui::Rgba account_accent() { return ui::themed(ui::rgb(0x02, 0x26, 0xFB), ui::rgb(0x81, 0x93, 0xFF)); }

void account_space(float h) { ImGui::Dummy(ImVec2(0, h)); }

void account_painted_line(std::string_view text, ui::FontId font, ui::Rgba colour) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The painter is given the text's centre, hence the halves. A size of 11.5 gives a line about
  // 15.5 high.
  const float w = ui::text_width(text, font), h = font.size * 1.35f;
  settings_paint([&](ui::Painter& p) { p.text({at.x + w / 2, at.y + h / 2}, text, font, colour); });
  ImGui::Dummy(ImVec2(w, h));
}

bool account_warning_with_retry(std::string_view id, std::string_view text) {
  const ImVec2 row = ImGui::GetCursorScreenPos();
  // The text is lowered by 7 so that its middle, near 7 + 7.8, meets that of a button about 30
  // high. The button then returns to the row's own top, 8 past the painted line's end.
  ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + 7));
  std::string line = "\u26a0 ";
  line += text;
  account_painted_line(line, ui::proportional_font(11.5f), account_warning_text());
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetItemRectMax().x + 8, row.y));
  return hover_text_button(id, "Retry", false, true).clicked;
}

void account_wrapped(std::string_view text, float size, ui::Rgba colour, float max_width) {
  const float width = std::min(ImGui::GetContentRegionAvail().x, max_width);
  // The available width can be zero or less when the cursor is at or past the right edge; ImGui's
  // own text call takes over then.
  if (width > 0) return settings_label(text, ui::proportional_font(size), colour, width);
  ui::FontScope f(ui::proportional_font(size));
  ImGui::PushStyleColor(ImGuiCol_Text, colour.packed());
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::min(ImGui::GetContentRegionAvail().x, max_width));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

}  // namespace drav::app
