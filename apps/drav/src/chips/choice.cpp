/*
 * Draws a row of rounded chips of which one can be the current one, and takes the Enter and Escape
 * keys for a popup. The caller owns the current key: a click writes the chip's key into it, and a
 * chip whose key equals it is drawn filled. Between calls only a text buffer is kept, one per
 * thread, to save allocations.
 */
#include "chips/choice.h"

#include <imgui.h>

#include "drav/ui/color.h"
#include "drav/ui/key_input.h"
#include "drav/ui/painter.h"
#include "drav/ui/widgets.h"

namespace drav::chips {

std::optional<std::size_t> draw_choice_chips(std::span<const ChoiceChip> choices, std::string& current_key) {
  std::optional<std::size_t> clicked;
  // SameLine needs an item before it; this empty one serves as that and starts the first chip 16
  // pixels in.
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
    const float tw = ui::text_width(text, font);
    const ImVec2 size(tw + 20, font.size + 10);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::PushID(c.key.c_str());
    if (ImGui::InvisibleButton("chip", size)) {
      // Written before chosen is worked out, so the clicked chip is drawn filled in this same
      // frame; chips to its left were already drawn with the old key.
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

ConfirmKeys take_confirm_keys() {
  ConfirmKeys k;
  k.enter = ui::consume_key(ImGuiKey_Enter, 0);
  k.escape = ui::consume_key(ImGuiKey_Escape, 0);
  return k;
}

}  // namespace drav::chips
