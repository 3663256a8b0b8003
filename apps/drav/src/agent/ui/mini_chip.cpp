#include "agent/ui/mini_chip.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "agent/ui/helpers/pane_utils.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/ui/color.h"
#include "drav/ui/widgets.h"

namespace drav::agent {
namespace {

ui::FontId title_font() { return ui::bold_font(12.5f); }

}  // namespace

float mini_chip_title_room(float chip_width) { return std::max(chip_width - 34 - 64, 40.0f); }

std::string mini_chip_title(std::string_view title, float room, TextMeasure measure) {
  std::string joined;
  for (const std::string& w : title_case_words(title)) {
    if (!joined.empty()) joined.push_back(' ');
    joined += w;
  }
  if (measure(joined) <= room) return joined;
  const std::size_t n = core::char_count(joined);
  if (n <= 1) return std::string(kEllipsis);
  // The candidate keeping k characters: the prefix, trailing white space trimmed, and "…".
  auto candidate = [&](std::size_t k) {
    std::string c(core::trim_end(core::truncate_chars(joined, k)));
    c.append(kEllipsis);
    return c;
  };
  // Shorter prefixes never measure wider, so the longest that fits is found by halving.
  std::size_t lo = 0, hi = n - 1;
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (measure(candidate(mid)) <= room) lo = mid;
    else hi = mid - 1;
  }
  return lo == 0 ? std::string(kEllipsis) : candidate(lo);
}

void paint_conversation_mini_chip(ui::Painter& p, ui::Rect r, std::string_view title, bool hovered) {
  const ui::Rgba primary = ui::themed(ui::rgb(0x17, 0x18, 0x1B), ui::rgb(0xE6, 0xE6, 0xE6));
  const ui::Rgba muted = ui::themed(ui::rgb(0x5F, 0x61, 0x67), ui::rgb(0x9B, 0x9B, 0x9B));
  const ui::Rgba accent = ui::themed(ui::rgb(0x02, 0x26, 0xFB), ui::rgb(0x81, 0x93, 0xFF));
  const ui::Rgba pink = ui::themed(ui::rgb(0xAD, 0x21, 0x66), ui::rgb(0xF4, 0x72, 0xB6));
  const ui::Rgba green = ui::themed(ui::rgb(0x0F, 0x6E, 0x2A), ui::rgb(0xB4, 0xFA, 0x72));
  const ui::Rgba hover_fill = ui::themed(ui::rgb(0xEB, 0xEC, 0xEF), ui::rgb(0x20, 0x20, 0x20));
  if (hovered) p.rect(r, 6, hover_fill, ui::Stroke{});
  const float x = r.min.x + 18, y = (r.min.y + r.max.y) / 2;
  const ui::Rgba sparkle = hovered ? pink : muted;
  const std::array<ui::Vec2, 4> tall{{{x, y - 5}, {x + 1.7f, y}, {x, y + 5}, {x - 1.7f, y}}};
  const std::array<ui::Vec2, 4> wide{{{x - 5, y}, {x, y - 1.7f}, {x + 5, y}, {x, y + 1.7f}}};
  p.polygon(tall, sparkle, ui::Stroke{});
  p.polygon(wide, sparkle, ui::Stroke{});
  p.text({x + 4.5f, y + 4.5f}, "✓", ui::proportional_font(8), green);
  const float room = mini_chip_title_room(r.width());
  const std::string_view shown = remembered_cut(CutKind::ChipTitle, title, title_font(), room,
                                                [](CutKind, std::string_view t, ui::FontId f, float w) {
                                                  return mini_chip_title(t, w, [f](std::string_view s) {
                                                    return measure_text_width(f, s);
                                                  });
                                                });
  const float tw = measure_text_width(title_font(), shown);
  p.text({r.min.x + 34 + tw / 2, y}, shown, title_font(), primary);
  p.text({r.max.x - 16, y}, "›", ui::proportional_font(14), hovered ? accent : muted);
  const float gx = r.max.x - 38;
  const ui::Rgba glyph = hovered ? primary : muted;
  p.line({gx - 4, y}, {gx + 4, y - 4}, ui::Stroke{1.2f, glyph});
  p.line({gx - 4, y}, {gx + 4, y + 4}, ui::Stroke{1.2f, glyph});
  for (const ui::Vec2 node : {ui::Vec2{gx - 4, y}, ui::Vec2{gx + 4, y - 4}, ui::Vec2{gx + 4, y + 4}})
    p.circle(node, 1.2f, glyph, ui::Stroke{});
}

bool draw_conversation_mini_chip(std::string_view title) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::PushID("convo_mini");
  ImGui::PushID(title.data(), title.data() + title.size());
  ImGui::PushID(int(std::lround(pos.y)));
  const bool clicked = ImGui::InvisibleButton("chip", ImVec2(width, 34));
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
  ui::DrawListPainter p = ui::window_painter();
  paint_conversation_mini_chip(p, ui::Rect{{pos.x, pos.y}, {pos.x + width, pos.y + 34}}, title, hovered);
  return clicked;
}

}  // namespace drav::agent
