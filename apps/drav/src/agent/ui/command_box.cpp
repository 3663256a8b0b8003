#include "agent/ui/command_box.h"

#include <imgui.h>

#include "drav/ui/color.h"
#include "drav/ui/font_atlas.h"

namespace drav::relay {

void command_box_contents(std::string text) {
  const float width = ImGui::GetContentRegionAvail().x;
  // A zero-height item as wide as the box widens the frame; the label starts where it did.
  const ImVec2 start = ImGui::GetCursorPos();
  ImGui::Dummy(ImVec2(width, 0.0f));
  ImGui::SetCursorPos(start);
  ImFont* font = ui::font_for(ui::proportional_font(kCommandBoxFontSize));
  if (font) ImGui::PushFont(font);
  const ImVec4 color = ui::is_light_theme() ? ImVec4(23 / 255.0f, 24 / 255.0f, 27 / 255.0f, 1.0f)
                                            : ImVec4(230 / 255.0f, 230 / 255.0f, 230 / 255.0f, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_Text, color);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  if (font) ImGui::PopFont();
}

}  // namespace drav::relay
