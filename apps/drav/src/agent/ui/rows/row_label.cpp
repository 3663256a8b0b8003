#include "agent/ui/rows/row_label.h"

#include <imgui.h>

#include "drav/ui/widgets.h"

namespace drav::agent {

void row_label(std::string_view text, ui::FontId font, ui::Rgba colour, bool wrap) {
  ui::FontScope f(font);
  ImGui::PushStyleColor(ImGuiCol_Text, colour.packed());
  if (wrap) ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (wrap) ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

}  // namespace drav::agent
