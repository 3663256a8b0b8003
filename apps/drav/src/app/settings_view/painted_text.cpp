#include "app/settings_view/painted_text.h"

#include <imgui.h>
#include <imgui_internal.h>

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

// Where the line starting `text` ends: the last space whose prefix is at most `width` wide,
// else the first space, else the whole text: a word too long for the width stays whole, but a
// path breaks after its last '/' that fits, so a kept file's name is not cut at the edge. One
// pass, summing advances in the toolkit's order so each prefix measures exactly as the toolkit
// measures it.
std::size_t line_end(const ImFont& f, float size, std::string_view text, float width) {
  const float scale = size / f.FontSize;
  float widest = 0.0f, line = 0.0f;
  std::size_t fit = 0, first_space = std::string_view::npos;
  std::size_t slash_fit = 0;  // in the first word
  bool over = false;
  for (std::size_t i = 0; i < text.size();) {
    unsigned int c = static_cast<unsigned char>(text[i]);
    if (c == ' ') {
      if (first_space == std::string_view::npos) first_space = i;
      if (std::max(widest, line) > width) {
        over = true;
        break;
      }
      fit = i;
    }
    if (c < 0x80) {
      ++i;
    } else {
      i += std::size_t(ImTextCharFromUtf8(&c, text.data() + i, text.data() + text.size()));
    }
    if (c == '\n') {
      widest = std::max(widest, line);
      line = 0.0f;
      continue;
    }
    if (c == '\r') continue;
    line += (int(c) < f.IndexAdvanceX.Size ? f.IndexAdvanceX.Data[c] : f.FallbackAdvanceX) * scale;
    if (first_space == std::string_view::npos && c == '/' && std::max(widest, line) <= width) slash_fit = i;
  }
  if (!over && std::max(widest, line) <= width) return text.size();
  if (fit == 0) {
    if (slash_fit > 0 && slash_fit < (first_space == std::string_view::npos ? text.size() : first_space)) return slash_fit;
    return first_space == std::string_view::npos ? text.size() : first_space;
  }
  return fit;
}

}  // namespace

void painted_line(std::string_view text, float size, ui::Rgba colour, float width) {
  const ui::FontId font = ui::proportional_font(size);
  const float h = line_height(font);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ui::Rect clip{{at.x, at.y}, {at.x + width, at.y + h}};
  settings_paint_within(clip, [&](ui::Painter& p) {
    p.push_clip(clip);
    p.text({at.x + ui::text_width(text, font) * 0.5f, at.y + h * 0.5f}, text, font, colour);
    p.pop_clip();
  });
  ImGui::Dummy(ImVec2(width, h));
}

void painted_wrapped(std::string_view text, float size, ui::Rgba colour, float width) {
  const ui::FontId font = ui::proportional_font(size);
  if (width <= 0) width = std::max(ImGui::GetContentRegionAvail().x, 40.0f);
  ImFont* f = ui::font_for(font);
  if (f) ui::want_missing_glyphs(f, text);
  while (!text.empty()) {
    const std::size_t end = f ? line_end(*f, font.size, text, width) : text.size();
    painted_line(text.substr(0, end), size, colour, width);
    text.remove_prefix(end);
    while (text.starts_with(' ')) text.remove_prefix(1);
  }
}

}  // namespace drav::app
