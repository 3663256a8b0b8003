#include "app/settings_view/painted_text.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/settings_view/widgets.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/widgets.h"

namespace drav::app {
namespace {

float line_height(ui::FontId font) {
  ui::FontScope f(font);
  return ImGui::GetTextLineHeight();
}

// Where the line of `text` ends: at the last space whose prefix fits in `width` (0 when none),
// or the whole text when it fits. One measuring pass finds the first glyph that cannot fit, so
// only the spaces before it are candidates (a prefix's width grows with its length); the widths
// that decide are the same exact measurements as before, a few per line instead of one per
// word of the rest of the paragraph.
std::size_t line_end(std::string_view text, ui::FontId font, float width) {
  ImFont* f = ui::font_for(font);
  if (!f || text.empty()) return text.size();
  // A hair above the width, so a prefix exactly as wide stays a candidate.
  const float stop = std::nextafter(width, FLT_MAX) + width * 1e-6f + 1e-4f;
  const char* rest = nullptr;
  f->CalcTextSizeA(font.size, stop, 0.0f, text.data(), text.data() + text.size(), &rest);
  const std::size_t limit = std::size_t(rest - text.data());
  if (limit >= text.size() && !(ui::text_width(text, font) > width)) return text.size();
  std::size_t fit = 0;
  for (std::size_t sp = text.rfind(' ', limit); sp != std::string_view::npos && sp > 0; sp = text.rfind(' ', sp - 1))
    if (!(ui::text_width(text.substr(0, sp), font) > width)) {
      fit = sp;
      break;
    }
  return fit;
}

}  // namespace

void painted_line(std::string_view text, float size, ui::Rgba colour, float width) {
  const ui::FontId font = ui::proportional_font(size);
  const float h = line_height(font);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ui::Rect clip{{at.x, at.y}, {at.x + width, at.y + h}};
  settings_paint([&](ui::Painter& p) {
    p.push_clip(clip);
    p.text({at.x + ui::text_width(text, font) * 0.5f, at.y + h * 0.5f}, text, font, colour);
    p.pop_clip();
  });
  ImGui::Dummy(ImVec2(width, h));
}

void painted_wrapped(std::string_view text, float size, ui::Rgba colour, float width) {
  const ui::FontId font = ui::proportional_font(size);
  if (width <= 0) width = std::max(ImGui::GetContentRegionAvail().x, 40.0f);
  while (!text.empty()) {
    std::size_t end = line_end(text, font, width);
    if (end == 0) {
      // Not even the first word fits: it takes the line alone.
      end = text.find(' ');
      if (end == std::string_view::npos) end = text.size();
    }
    painted_line(text.substr(0, end), size, colour, width);
    text.remove_prefix(end);
    while (text.starts_with(' ')) text.remove_prefix(1);
  }
}

}  // namespace drav::app
