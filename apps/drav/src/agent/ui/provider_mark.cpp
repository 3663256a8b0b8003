// Least form: a disc with the provider's letter; the accent disc for an automatic mode.
#include "agent/ui/provider_mark.h"

#include <string_view>

#include "drav/ui/color.h"
#include "drav/ui/widgets.h"

namespace drav::agent {

void paint_provider_mark(ui::Painter& p, std::uint8_t kind, ui::Vec2 c, float size) {
  static constexpr std::string_view kLetters[] = {"C", "O", "G", "D", "M", "K", "Q", "Z", "X", "M", "N"};
  const ui::Rgba accent = ui::themed(ui::rgb(0x02, 0x26, 0xFB), ui::rgb(0x81, 0x93, 0xFF));
  const bool known = kind < std::size(kLetters);
  p.circle(c, size / 2, known ? ui::themed(ui::rgb(0x5F, 0x61, 0x67), ui::rgb(0x3A, 0x3A, 0x3A)) : accent, ui::Stroke{});
  p.text(c, known ? kLetters[kind] : std::string_view("*"), ui::bold_font(size * 0.6f), ui::rgb(0xFF, 0xFF, 0xFF));
}

}  // namespace drav::agent
