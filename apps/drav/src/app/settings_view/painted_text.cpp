#include "app/settings_view/painted_text.h"

#include <imgui.h>

#include <algorithm>

#include "app/settings_view/widgets.h"
#include "drav/ui/widgets.h"

namespace drav::app {
namespace {

float line_height(ui::FontId font) {
  ui::FontScope f(font);
  return ImGui::GetTextLineHeight();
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
    std::size_t end = text.size();
    if (ui::text_width(text, font) > width) {
      std::size_t fit = 0;
      for (std::size_t sp = text.find(' '); sp != std::string_view::npos; sp = text.find(' ', sp + 1)) {
        if (ui::text_width(text.substr(0, sp), font) > width) break;
        fit = sp;
      }
      end = fit == 0 ? text.find(' ') : fit;
      if (end == std::string_view::npos) end = text.size();
    }
    painted_line(text.substr(0, end), size, colour, width);
    text.remove_prefix(end);
    while (text.starts_with(' ')) text.remove_prefix(1);
  }
}

}  // namespace drav::app
