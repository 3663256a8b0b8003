#include "agent/ui/helpers/pane_utils.h"

#include <imgui.h>

#include <cmath>
#include <numbers>

#include "agent/ui/helpers/text_fit.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::agent {

std::vector<std::string> title_case_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = std::string_view::npos;
  auto flush = [&](std::size_t end) {
    if (start == std::string_view::npos) return;
    const std::string_view word = text.substr(start, end - start);
    const auto first = core::decode_utf8_char(word, 0);
    std::string w = core::char_to_upper(first.code_point);
    w += core::to_lower(word.substr(first.length));
    words.push_back(std::move(w));
    start = std::string_view::npos;
  };
  for (const core::CodePoint c : core::code_points(text)) {
    if (core::is_white_space(c.value)) flush(c.offset);
    else if (start == std::string_view::npos) start = c.offset;
  }
  flush(text.size());
  return words;
}

std::vector<ui::Vec2> ring_arc_points(ui::Vec2 centre, float fraction, int n, int first, int last) {
  std::vector<ui::Vec2> out;
  if (n <= 0) return out;
  for (int i = first; i <= last; ++i) {
    const float a = fraction * (float(i) / float(n)) * 2 * std::numbers::pi_v<float> - std::numbers::pi_v<float> / 2;
    out.push_back({centre.x + 5.5f * std::cos(a), centre.y + 5.5f * std::sin(a)});
  }
  return out;
}

std::span<ui::Vec2> ellipse_points(ui::Vec2 centre, int first, int last, std::span<ui::Vec2> out) {
  std::size_t n = 0;
  for (int i = first; i <= last && n < out.size(); ++i) {
    const float a = float(i) / 16 * 2 * std::numbers::pi_v<float>;
    out[n++] = {centre.x + 2.4f * std::cos(a), centre.y + 5.5f * std::sin(a)};
  }
  return out.first(n);
}

std::optional<std::size_t> draw_choice_chips(std::span<const ChoiceChip> choices, std::string& current_key) {
  std::optional<std::size_t> clicked;
  ImGui::Dummy(ImVec2(16, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, ImGui::GetStyle().ItemSpacing.y));
  const ui::FontId font = ui::proportional_font(12);
  thread_local std::string text;
  bool first = true;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const ChoiceChip& c = choices[i];
    ImGui::SameLine(0, first ? 0.0f : 6.0f);
    first = false;
    text.assign(c.label);
    if (c.hint) text.append("  ").append(*c.hint);
    const float tw = measure_text_width(font, text);
    const ImVec2 size(tw + 20, font.size + 10);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::PushID(c.key.c_str());
    if (ImGui::InvisibleButton("chip", size)) {
      current_key = c.key;
      clicked = i;
    }
    ImGui::PopID();
    const bool chosen = c.key == current_key;
    const ui::Rect r{{pos.x, pos.y}, {pos.x + size.x, pos.y + size.y}};
    ui::DrawListPainter p = ui::window_painter();
    if (chosen) {
      p.rect(r, 13, ui::themed(ui::premultiplied(0, 8, 55, 56), ui::premultiplied(28, 32, 56, 56)),
             ui::Stroke{1, ui::themed(ui::premultiplied(1, 23, 151, 153), ui::premultiplied(77, 88, 153, 153))});
    } else {
      p.rect(r, 13, ui::kNoFill, ui::Stroke{1, ui::themed(ui::rgb(0xBF, 0xC4, 0xD2), ui::rgb(0x4E, 0x4E, 0x4E))});
    }
    const ui::Rgba colour =
        chosen ? ui::rgb(0xFF, 0xFF, 0xFF) : ui::themed(ui::rgb(0x40, 0x43, 0x4C), ui::rgb(0xB6, 0xB6, 0xB6));
    p.text({r.min.x + 10 + tw / 2, (r.min.y + r.max.y) / 2}, text, font, colour);
  }
  ImGui::PopStyleVar();
  return clicked;
}

}  // namespace drav::agent
