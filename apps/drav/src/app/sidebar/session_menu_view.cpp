// Drawing of the session menu: a backdrop that closes it, the entries and the colour swatches.
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "app/chrome/panel_parts.h"
#include "app/sidebar/session_menu.h"
#include "drav/ui/fonts.h"
#include "drav/ui/painter.h"
#include "drav/ui/widgets.h"

namespace drav::app {

using ui::Rgba;
using ui::Vec2;

namespace {

// Entries, separators and the swatch row all reserve this width; with zero window padding, the
// auto-resizing menu window takes its width from them.
constexpr float kMenuWidth = 210.0f;

// The widget ID is built from the label, so labels within one menu must differ. A disabled entry
// still takes the press, but reports no click, highlight or hand cursor.
bool session_menu_item(const char* label, bool enabled) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const std::string id = std::string("ctx_item") + label;
  const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(kMenuWidth, 30.0f));
  const bool hovered = ImGui::IsItemHovered();
  auto p = ui::window_painter();
  if (enabled && hovered) {
    p.rect(ui::Rect{{pos.x, pos.y}, {pos.x + kMenuWidth, pos.y + 30.0f}}, 4.0f,
           ui::row_highlight_color(), ui::Stroke{});
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  const ui::FontId f = ui::proportional_font(13.0f);
  const Rgba c = enabled ? ui::strong_text_color() : ui::muted_text_color();
  // The point passed is the middle of the label: 12 from the left edge plus half the text width,
  // and half of the 30-high row. A 40-wide label is therefore centred at pos.x + 32.
  p.text(Vec2{pos.x + 12.0f + ui::text_width(label, f) * 0.5f, pos.y + 15.0f}, label, f, c);
  return clicked && enabled;
}

void session_menu_separator() {
  ImGui::Dummy(ImVec2(0.0f, 3.0f));
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(kMenuWidth, 1.0f));
  ui::window_painter().rect(ui::Rect{{pos.x, pos.y}, {pos.x + kMenuWidth, pos.y + 1.0f}}, 0.0f,
                            ui::divider_color(), ui::Stroke{});
  ImGui::Dummy(ImVec2(0.0f, 3.0f));
}

// Places 20-wide buttons every 27 points from an inset of 10, so the sixth ends at 10 + 5 * 27 +
// 20 = 165, inside the menu width. A click stores code 6 with the colour itself, not its index.
void tab_colour_swatches(std::uint64_t pane_id, SessionMenuAction& action) {
  const ImVec2 start = ImGui::GetCursorScreenPos();
  auto p = ui::window_painter();
  for (std::size_t i = 0; i < kTabSwatchCount; ++i) {
    const Rgba c = tab_swatch_colour(i);
    const float x = start.x + 10.0f + float(i) * 27.0f;
    ImGui::SetCursorScreenPos(ImVec2(x, start.y));
    // The buttons share one label, so the pushed colour is what gives each its own ID. Both pushes
    // need their pops before the next swatch.
    ImGui::PushID(int(pane_id));
    ImGui::PushID(int(c.packed()));
    const bool clicked = ImGui::InvisibleButton("##swatch", ImVec2(20.0f, 20.0f));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    ImGui::PopID();
    const Vec2 centre{x + 10.0f, start.y + 10.0f};
    if (hovered) {
      p.circle(centre, 10.5f, c, ui::Stroke{1.5f, ui::ink_on_fill_color()});
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    } else {
      p.circle(centre, 9.0f, c, ui::Stroke{});
    }
    if (clicked) action = SessionMenuAction{6, pane_id, c};
  }
  // The buttons were placed by hand, so the cursor goes back to the row start and one full-width
  // item claims the row. Whatever follows is then laid out below the swatches.
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(kMenuWidth, 20.0f));
}

void session_context_menu(SessionMenuAction& action, std::uint64_t pane_id, const SessionMenuFacts& f) {
  ImGui::Dummy(ImVec2(kMenuWidth, 6.0f));
  if (session_menu_item("Rename", true)) action = {1, pane_id, std::nullopt};
  if (session_menu_item(close_entry_label(f.is_last_session), true)) action = {2, pane_id, std::nullopt};
  session_menu_separator();
  if (session_menu_item("Session details", true)) action = {3, pane_id, std::nullopt};
  if (session_menu_item("Export conversation…", f.has_conversation)) action = {4, pane_id, std::nullopt};
  const std::string handoff_id = "ctx_handoff" + std::to_string(pane_id);
  // The draw call must stay on the left of the &&: with has_conversation first, a pane without a
  // conversation would lose the entry instead of showing it with its reason.
  if (draw_continue_on_phone_item(handoff_id.c_str(), handoff_reason_text(f.handoff_state), kMenuWidth) &&
      f.has_conversation)
    action = {5, pane_id, std::nullopt};
  session_menu_separator();
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  tab_colour_swatches(pane_id, action);
  ImGui::Dummy(ImVec2(0.0f, 8.0f));
}

}  // namespace

SessionMenuAction show_session_menu(SessionMenuState& state, const SessionMenuFacts& facts) {
  SessionMenuAction action;
  if (!state.open) return action;
  const ImGuiWindowFlags layer = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoFocusOnAppearing;

  const bool backdrop_clicked = popup_click_catcher("##session_menu_backdrop", true);

  ImGui::SetNextWindowPos(ImVec2(state.x, state.y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 7.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  // Without zero spacing ImGui would add gaps between the stacked items, and the explicit 3, 6 and
  // 8 point spacers would no longer set the distances.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::menu_fill_color().packed());
  ImGui::PushStyleColor(ImGuiCol_Border, ui::menu_border_color().packed());
  ImGui::Begin("##session_menu", nullptr, layer | ImGuiWindowFlags_AlwaysAutoResize);
  // Repeated every frame the menu is open, so the menu stays above the backdrop submitted before
  // it.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  session_context_menu(action, state.pane_id, facts);
  ImGui::End();
  // These counts must match the two colours and four style variables pushed above.
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(4);

  // A disabled entry leaves the code at 0, so clicking one does not by itself close the menu.
  if (action.code != 0 || backdrop_clicked) state.open = false;
  return action;
}

}  // namespace drav::app
