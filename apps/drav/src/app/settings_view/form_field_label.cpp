#include "app/settings_view/form_field_label.h"

#include <imgui.h>

#include "app/settings_view/widgets.h"
#include "drav/ui/font_id.h"
#include "drav/ui/widgets.h"

namespace drav::app {

void form_field_label(std::string_view label, std::string& text, bool multiline) {
  ImGui::Dummy(ImVec2(0, 8));
  {
    ui::FontScope f(ui::proportional_font(11));
    ImGui::PushStyleColor(ImGuiCol_Text, settings_colour::muted_text().packed());
    ImGui::TextUnformatted(label.data(), label.data() + label.size());
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0, 2));
  ui::FontScope f(ui::proportional_font(12));
  ImGui::PushStyleColor(ImGuiCol_Text, settings_colour::primary_text().packed());
  // The item width the form set (its card keeps a margin on the right too), not the space left.
  (void)ui::text_field(label, text, {}, multiline, ImGui::CalcItemWidth(), multiline ? 60.0f : 0.0f);
  ImGui::PopStyleColor();
}

}  // namespace drav::app
