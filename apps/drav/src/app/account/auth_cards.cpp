/*
 * Takes Escape presses out of a frame's input and opens the focused, auto-sized window a card is
 * drawn in, with the colours, rounding and padding of its CardFrame.
 */
#include "app/account/auth_cards.h"

#include <imgui_internal.h>

#include "drav/ui/area.h"
#include "drav/ui/focus_handover.h"

namespace drav::app {

bool take_escape(FrameEnv& env) {
  return env.input.consume([](const InputEvent& e) { return e.is_press() && e.key == Key::Escape; }) > 0;
}

void begin_card(const char* id, const CardFrame& frame, ImGuiWindowFlags extra) {
  ImGui::PushStyleColor(ImGuiCol_WindowBg, frame.fill.packed());
  ImGui::PushStyleColor(ImGuiCol_Border, frame.border.packed());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, frame.rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, frame.padding);
  // Asked for on each call, so the card takes the focus back in every frame it is drawn.
  ImGui::SetNextWindowFocus();
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                   extra);
  if (ImGui::GetCurrentWindow()->Appearing) ui::keyboard_starts_afresh();
  // The signed-out and sign-in cards lie in the tooltip layer, above every other window.
  ui::place_current_window_in(ui::AreaOrder::Tooltip);
  // Begin has already used these, so they come off here and the card's contents keep the usual
  // style; 3 and 2 must match the pushes above.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
}

}  // namespace drav::app
