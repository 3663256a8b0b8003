// The select-text window's content: the key hint and the read-only view of the whole text.
#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "agent/ui/transcript/transcript.h"
#include "drav/ui/color.h"
#include "drav/ui/shortcuts.h"
#include "drav/ui/text_editor.h"
#include "drav/ui/widgets.h"

namespace drav::agent {

void draw_select_text_body(std::uint64_t salt, std::string& text, std::uint32_t box, std::size_t& selected) {
  {
    ui::FontScope f(ui::proportional_font(11.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::muted_text_color().packed());
    const std::string hint = "Drag, Shift-click or Shift+arrows to select any amount \xC2\xB7 " +
                             ui::shortcut_label("A", true, false, false) + " selects all \xC2\xB7 " +
                             ui::shortcut_label("C", true, false, false) + " copies";
    ImGui::TextUnformatted(hint.c_str());
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0, 4));
  char id[48];
  std::snprintf(id, sizeof id, "agent_select_text_scroll%llx", static_cast<unsigned long long>(salt));
  ImGui::BeginChild(id);
  ui::TextEditorOptions o;
  o.fixed_id = box;
  o.read_only = true;
  o.format.font = ui::proportional_font(12.5f);
  o.format.color = ui::strong_text_color();
  o.width = ImGui::GetContentRegionAvail().x;
  o.height = std::max(ImGui::GetContentRegionAvail().y, 40.0f);
  const ui::TextEditorOutput out = ui::text_editor(text, o);
  const std::size_t a = std::min(out.state.cursor, out.state.anchor), b = std::max(out.state.cursor, out.state.anchor);
  selected = b - a;
  ImGui::EndChild();
}

}  // namespace drav::agent
