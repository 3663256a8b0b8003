// The select-text window's content: the key hint and the read-only view of the whole text.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "agent/ui/transcript/transcript.h"
#include "drav/core/utf8.h"
#include "drav/ui/color.h"
#include "drav/ui/primary_selection.h"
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
  // The window's inner margin beside and below the text belongs to the text: a press there selects
  // rather than moving the window. The window's edge strips and grips are still met first.
  const ui::Vec2 pad = ui::resizable_window_padding();
  ImGuiWindow* outer = ImGui::GetCurrentWindow();
  ImGui::PushClipRect(outer->InnerRect.Min, outer->InnerRect.Max, false);
  const ImVec2 avail = ImGui::GetContentRegionAvail(), extent = outer->DC.CursorMaxPos;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() - pad.x);
  ImGui::BeginChild(id, ImVec2(avail.x + pad.x * 2, avail.y + pad.y));
  ImGui::SetCursorPosX(pad.x);
  ui::TextEditorOptions o;
  o.reach = pad;
  o.fixed_id = box;
  o.read_only = true;
  o.vertical_keys = true;  // Shift+Up and Shift+Down select by rows
  o.format.font = ui::proportional_font(12.5f);
  o.format.color = ui::strong_text_color();
  o.width = avail.x;
  o.height = std::max(avail.y, 40.0f);
  const ui::TextEditorOutput out = ui::text_editor(text, o);
  const std::size_t a = std::min(out.state.cursor, out.state.anchor), b = std::max(out.state.cursor, out.state.anchor);
  selected = b - a;
  // A settled selection becomes the X PRIMARY selection; not every frame of a drag.
  static std::tuple<std::uint32_t, std::size_t, std::size_t> offered{};
  if (b > a && !ImGui::IsMouseDown(ImGuiMouseButton_Left) && offered != std::tuple{box, a, b}) {
    offered = {box, a, b};
    const std::size_t from = core::char_byte_offset(text, a);
    ui::offer_primary_selection(text.substr(from, core::char_byte_offset(text, b) - from));
  }
  ImGui::EndChild();
  // The margin is not content: the window would grow a scroll bar for it.
  outer->DC.CursorMaxPos = ImMax(extent, ImVec2(ImGui::GetItemRectMax().x - pad.x, ImGui::GetItemRectMax().y - pad.y));
  ImGui::PopClipRect();
}

}  // namespace drav::agent
