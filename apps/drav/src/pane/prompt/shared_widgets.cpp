/*
 * Draws one row per choice and copies the chosen row's value into the caller's string, which is
 * the only result.
 */
#include "pane/prompt/shared_widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "drav/ui/widgets.h"

namespace drav::pane {

void dropdown_option_list(const std::vector<std::pair<std::string, std::string>>& choices, std::string& current) {
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const auto& [value, label] = choices[i];
    ImGui::PushID(int(i));
    const bool selected = value == current;
    const bool clicked = ImGui::Selectable(label.c_str(), selected);
    // The mouse press already takes the value; Selectable alone would wait for the release.
    if (clicked || (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left))) current = value;
    ImGui::PopID();
  }
}

}  // namespace drav::pane
