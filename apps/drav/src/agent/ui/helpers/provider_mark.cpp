// The provider badge: the brand's embedded logo, else a lettered square in the provider's
// colour; the accent square with a sparkle for a model outside the catalogue ("auto").
#include "agent/ui/helpers/provider_mark.h"

#include <string_view>

#include "agent/media/icons.h"
#include "agent/ui/helpers/paint_helpers.h"
#include "drav/ui/color.h"
#include "drav/ui/widgets.h"

namespace drav::agent {

namespace {
struct MarkRow {
  std::string_view badge;
  std::string_view letter;
  ui::Rgba dark, light;
  bool tinted = false;  // a dark logo drawn in the text colour, so it shows on both themes
};
constexpr MarkRow kMarks[] = {
    {"claude", "C", ui::rgb(217, 119, 87), ui::rgb(143, 64, 28)},
    {"openai", "O", ui::rgb(16, 163, 127), ui::rgb(10, 107, 83), true},
    {"gemini", "G", ui::rgb(66, 134, 245), ui::rgb(20, 90, 194)},
    {"deepseek", "D", ui::rgb(77, 107, 254), ui::rgb(39, 66, 204)},
    {"meta", "M", ui::rgb(8, 102, 255), ui::rgb(5, 77, 196)},
    {"kimi", "K", ui::rgb(124, 92, 255), ui::rgb(83, 51, 214), true},
    {"qwen", "Q", ui::rgb(97, 92, 237), ui::rgb(61, 56, 196)},
    {"zhipu", "Z", ui::rgb(58, 92, 255), ui::rgb(34, 62, 209)},
    {"grok", "x", ui::rgb(59, 59, 66), ui::rgb(59, 59, 66), true},
    {"minimax", "M", ui::rgb(232, 83, 59), ui::rgb(173, 48, 27)},
    {"nvidia", "N", ui::rgb(59, 59, 66), ui::rgb(59, 59, 66)},
};
}  // namespace

ui::Rgba provider_fallback_fill(std::uint8_t kind) {
  if (kind >= std::size(kMarks)) return ui::kNoFill;
  return ui::themed(kMarks[kind].light, kMarks[kind].dark);
}

void paint_provider_mark(ui::Painter& p, std::uint8_t kind, ui::Vec2 c, float size) {
  const ui::Rect sq{{c.x - size / 2, c.y - size / 2}, {c.x + size / 2, c.y + size / 2}};
  if (kind < std::size(kMarks)) {
    if (auto texture = load_agent_icons(kMarks[kind].badge)) {
      p.image(sq, *texture, kMarks[kind].tinted ? ui::strong_text_color() : ui::rgb(255, 255, 255));
      return;
    }
    p.rect(sq, 0.3f * size, provider_fallback_fill(kind), ui::Stroke{1.0f, ui::Rgba{255, 255, 255, 56}});
    p.text(c, kMarks[kind].letter, ui::bold_font(0.52f * size), ui::rgb(255, 255, 255));
    return;
  }
  const ui::Rgba accent = ui::themed(ui::rgb(2, 38, 251), ui::rgb(129, 147, 255));
  p.rect(sq, 0.3f * size, accent.faded(0.22f), ui::Stroke{1.0f, accent.faded(0.7f)});
  paint_sparkle(p, accent, c.x, c.y, 0.25f * size, 0.0f);
}

}  // namespace drav::agent
