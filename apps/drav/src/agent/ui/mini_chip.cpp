#include "agent/ui/mini_chip.h"

#include <imgui.h>

#include <string>

#include "drav/ui/color.h"
#include "drav/ui/fonts.h"
#include "drav/ui/widgets.h"

namespace drav::agent {

bool draw_conversation_mini_chip(std::string_view title) {
  const std::string label = std::string(title) + "  ✓  ›";
  ImGui::PushID("convo_mini");
  ui::FontScope font(ui::proportional_font(12));
  const ImVec2 text = ImGui::CalcTextSize(label.c_str());
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImVec2 size(text.x + 16, text.y + 8);
  const bool clicked = ImGui::InvisibleButton("chip", size);
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ui::Rgba fill = hovered ? ui::button_hover_color()
                                : ui::themed(ui::rgb(0xF5, 0xF5, 0xF6), ui::rgb(0x17, 0x17, 0x17));
  dl->AddRectFilled(pos, ImVec2(pos.x + size.x, pos.y + size.y), fill.packed(), 6.0f);
  dl->AddText(ImVec2(pos.x + 8, pos.y + 4), ui::strong_text_color().packed(), label.c_str());
  ImGui::PopID();
  return clicked;
}

}  // namespace drav::agent
