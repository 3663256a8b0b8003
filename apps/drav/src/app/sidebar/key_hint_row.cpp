/*
 * Paints a fixed list of shortcuts as rounded key caps, each group followed by its label. Stored
 * symbols are first turned into the words shown, and the measured width of a word sets the width
 * of its cap. ImGui dummies only advance the cursor, while shapes and text go through a painter at
 * positions read from that cursor.
 */
#include "app/sidebar/key_hint_row.h"

#include <imgui.h>

#include <algorithm>

#include "drav/ui/color.h"
#include "drav/ui/fonts.h"
#include "drav/ui/painter.h"
#include "drav/ui/widgets.h"

namespace drav::app {

const std::vector<KeyHint>& model_menu_key_hints() {
  static const std::vector<KeyHint> hints{
      {{"↵"}, "select"},
      {{"⌃", "⇧", "↵"}, "save to profile"},
      {{"⇧", "⇥"}, "cycle tabs"},
      {{"esc"}, "dismiss"},
  };
  return hints;
}

std::string shown_key_name(std::string_view key) {
  if (key == "⌘" || key == "⌃") return "Ctrl";
  if (key == "⇧") return "Shift";
  if (key == "⌥") return "Alt";
  if (key == "⇥") return "Tab";
  return std::string(key);
}

// The floor keeps a narrow key square: text 4 wide gives 13, while text 20 wide gives 27.
float key_cap_width(float text_width) { return std::max(text_width + 7.0f, 13.0f); }

void draw_key_hint_row(ui::Painter* painter) {
  const ui::FontId font = ui::proportional_font(11.0f);
  const ui::Rgba muted = ui::muted_text_color();
  const ui::Rgba cap_fill = ui::themed(ui::rgb(0xDC, 0xDE, 0xE4), ui::rgb(0x32, 0x32, 0x32));
  const float row_h = std::max(13.0f, ImGui::GetContentRegionAvail().y);
  ui::DrawListPainter window = ui::window_painter();
  ui::Painter& p = painter ? *painter : window;
  // Dummy ends its line, so SameLine with no spacing brings the cursor back to the right of it.
  auto space = [](float w) {
    ImGui::Dummy(ImVec2(w, 1.0f));
    ImGui::SameLine(0.0f, 0.0f);
  };
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  const float top = ImGui::GetCursorScreenPos().y;
  // Rows taller than 28 are centred as if 28 high: at 40 the middle is top + 14, not top + 20.
  const float cy = top + std::min(row_h, 28.0f) * 0.5f;
  space(16.0f);
  for (const KeyHint& hint : model_menu_key_hints()) {
    for (const std::string& stored : hint.keys) {
      const std::string key = shown_key_name(stored);
      const float tw = ui::text_width(key, font);
      const float w = key_cap_width(tw);
      // Read before space(w) moves the cursor past the cap.
      const float x = ImGui::GetCursorScreenPos().x;
      space(w);
      const ui::Rect cap{{x, cy - 6.5f}, {x + w, cy + 6.5f}};
      p.rect(cap, 3.0f, cap_fill, ui::Stroke{});
      p.text(cap.center(), key, font, muted);
      space(4.5f);
    }
    const float lw = ui::text_width(hint.label, font);
    const float x = ImGui::GetCursorScreenPos().x;
    space(lw);
    p.text(ui::Vec2{x + lw * 0.5f, cy}, hint.label, font, muted);
    space(10.0f);
  }
  // Closes the line that the last SameLine left open.
  ImGui::NewLine();
  ImGui::PopStyleVar();
}

}  // namespace drav::app
