/*
 * Draws the strip that offers to turn language support on, and the small server label in the title
 * row. The strip follows `language_status`: unset, it names the folder and offers Enable; set, it
 * shows that status in the attention colour and offers Retry. Small helpers derive text, colour
 * and width, and the two draw functions place them. A click starts the server, and the strip takes
 * no height while `language_enabled` is set.
 */
#include "review/lang_bar.h"

#include <imgui.h>

#include <string_view>

#include "agent/ui/helpers/text_fit.h"
#include "drav/ui/font_id.h"
#include "drav/ui/widgets.h"
#include "lsp/client.h"
#include "review/services.h"

namespace drav::review {
namespace {

ui::Rgba attention_color() { return ui::themed(ui::rgb(173, 33, 102), ui::rgb(244, 114, 182)); }
ui::Rgba bar_fill_color() { return ui::card_fill_color(); }

}  // namespace

// The pieces can be views into the panel's own strings, so use them before its folder name or
// status changes.
TwoPieces language_bar_text(const ReviewPanel& panel) {
  if (!panel.language_status) return {"\u2731 Language support is not currently enabled for ", panel.folder_name};
  return {"\u2731 ", *panel.language_status};
}

TwoPieces language_button_label(const ReviewPanel& panel) {
  return {panel.language_status ? "Retry " : "Enable ", panel.language_label};
}

float language_button_width(const TwoPieces& label) {
  // "Enable rust-analyzer" is 20 bytes, which gives 6.6 * 20 + 24 = 156 points.
  return 6.6f * static_cast<float>(label.first.size() + label.second.size()) + 24.0f;
}

ui::Rgba language_bar_text_color(const ReviewPanel& panel) {
  return panel.language_status ? attention_color() : ui::muted_text_color();
}

std::optional<std::string> language_status_text(const ReviewPanel& panel) {
  if (!panel.lsp) return std::nullopt;
  return std::string("\u25cf  ") + panel.lsp->server_name();
}

ui::Rgba language_status_color(const ReviewPanel& panel) {
  // A client that exists but is not ready yet keeps the muted colour.
  return panel.lsp && panel.lsp->ready() ? ui::success_color() : ui::muted_text_color();
}

float draw_language_bar(ReviewPanel& panel, ui::Rect r, const std::optional<std::string>& search_path) {
  if (panel.language_enabled) return 0;
  const ui::Rect bar{{r.min.x, r.max.y - kLanguageBarHeight}, r.max};
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ui::DrawListPainter p(dl);
  p.rect(bar, 0, bar_fill_color(), {});
  p.rect(ui::Rect{bar.min, {bar.max.x, bar.min.y + 1}}, 0, ui::border_color(), {});
  const float cy = bar.center().y;
  // Drawn in pieces: the joined texts would be built, and allocated, every frame.
  const ui::FontId font = ui::proportional_font(11.5f);
  const ui::Rgba ink = language_bar_text_color(panel);
  // Each piece is placed by its middle, hence the half widths.
  const auto pieces = [&](float x, TwoPieces t, ui::Rgba color) {
    const float wa = ui::text_width(t.first, font), wb = ui::text_width(t.second, font);
    p.text(ui::Vec2{x + wa / 2, cy}, t.first, font, color);
    p.text(ui::Vec2{x + wa + wb / 2, cy}, t.second, font, color);
    return wa + wb;
  };
  const TwoPieces label = language_button_label(panel);
  const float w = language_button_width(label);
  const ui::Rect button{{bar.max.x - 12 - w, cy - 11}, {bar.max.x - 12, cy + 11}};
  // The text stops 12 points short of the button, cut with "…", instead of running under it.
  const float room = button.min.x - 12 - (bar.min.x + 16);
  // With a bar from 0 to 600 and a 156-point button, the button starts at 432 and the text gets
  // 432 - 12 - 16 = 404 points. In a very narrow panel the room is zero or negative and the text
  // is left out.
  if (room > 0) {
    const TwoPieces text = language_bar_text(panel);
    const float wa = ui::text_width(text.first, font);
    // The second piece is cut to what the first leaves over; when even the first does not fit, it
    // is cut itself and the second is dropped.
    if (wa <= room) {
      (void)pieces(bar.min.x + 16, {text.first, agent::remembered_cut(agent::CutKind::End, text.second, font, room - wa)}, ink);
    } else {
      (void)pieces(bar.min.x + 16, {agent::remembered_cut(agent::CutKind::End, text.first, font, room), {}}, ink);
    }
  }
  // The invisible button only tests the mouse. Its hover state picks the colours, so the frame and
  // label are painted after it.
  ImGui::SetCursorScreenPos(ImVec2(button.min.x, button.min.y));
  ImGui::PushID("rev_enable_lang");
  const bool clicked = ImGui::InvisibleButton("language_button", ImVec2(w, 22));
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  p.rect(button, 5, hovered ? ui::button_hover_color() : ui::kNoFill, ui::Stroke{1, ui::control_border_color()});
  const float tw = ui::text_width(label.first, font) + ui::text_width(label.second, font);
  (void)pieces(button.center().x - tw / 2, label, hovered ? ui::strong_text_color() : ui::accent_color());
  // Comes after the last use of `label`, which views the panel's text, because starting the server
  // may change the panel.
  if (clicked) start_language_server(panel, search_path);
  return kLanguageBarHeight;
}

void draw_language_status(const ReviewPanel& panel, ui::Rect row) {
  const auto text = language_status_text(panel);
  if (!text) return;
  const ui::FontId font = ui::proportional_font(10.5f);
  const float w = ui::text_width(*text, font);
  if (row.max.x - 12 - w < row.min.x) return;  // no room beside the title
  ui::DrawListPainter p(ImGui::GetWindowDrawList());
  p.text(ui::Vec2{row.max.x - 12 - w / 2, row.center().y}, *text, font, language_status_color(panel));
}

}  // namespace drav::review
