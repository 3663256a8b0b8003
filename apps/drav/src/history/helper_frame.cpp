/*
 * Draws the floating frame behind a helper's contents and reports where the window ended up.
 * begin_helper_window places an undecorated ImGui window, paints fill and outline from a
 * HelperFrame and leaves the window open; the caller adds the contents and then calls
 * end_helper_window.
 */
#include "history/helper_frame.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace drav::history {

using ui::rgb;

HelperFrame history_frame() {
  // By position: no side margin, 6 above and below, corner radius 8.
  return {0, 6, 8, ui::themed(rgb(236, 238, 241), rgb(18, 18, 18)), ui::themed(rgb(216, 217, 220), rgb(30, 30, 30))};
}

HelperFrame info_card_frame() {
  return {14, 10, 8, ui::themed(rgb(255, 255, 255), rgb(34, 34, 34)), ui::themed(rgb(205, 210, 221), rgb(57, 57, 57))};
}

void begin_helper_window(const char* id, ui::Vec2 at, ui::Vec2 pivot, const HelperFrame& frame) {
  // The pivot is the part of the window that lands on the point: (0, 1) puts its bottom-left
  // corner there, so it grows upwards.
  ImGui::SetNextWindowPos(ImVec2(at.x, at.y), ImGuiCond_Always, ImVec2(pivot.x, pivot.y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(frame.margin_x, frame.margin_y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing;
  ImGui::Begin(id, nullptr, kFlags);
  // Begin has read the three styles by now; popping them here keeps them from windows opened among
  // the contents.
  ImGui::PopStyleVar(3);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGui::BringWindowToDisplayFront(window);
  // The size is last frame's (an auto-sized window measures itself first), so the frame goes
  // under the contents now.
  const ImVec2 min = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  const ImVec2 max(min.x + size.x, min.y + size.y);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The window's own clip could cut the frame at its edges. It is restored before the contents
  // follow.
  dl->PushClipRectFullScreen();
  dl->AddRectFilled(min, max, frame.fill.packed(), frame.radius);
  dl->AddRect(min, max, frame.outline.packed(), frame.radius, 0, 1.0f);
  dl->PopClipRect();
}

ui::Rect end_helper_window() {
  // Read before End, after which the current window is a different one.
  const ImVec2 min = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  ImGui::End();
  return ui::Rect{{min.x, min.y}, {min.x + size.x, min.y + size.y}};
}

}  // namespace drav::history
