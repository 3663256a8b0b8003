#include "app/window/window_cursor.h"

#include <imgui.h>

namespace drav::app {
namespace {
// The frame that asked, so a request lasts exactly one frame without being cleared.
ImGuiContext* g_grabbing_context = nullptr;
int g_grabbing_frame = -1;
}  // namespace

void request_grabbing_cursor() {
  g_grabbing_context = ImGui::GetCurrentContext();
  g_grabbing_frame = ImGui::GetFrameCount();
}

bool grabbing_cursor_requested() {
  return ImGui::GetCurrentContext() != nullptr && g_grabbing_context == ImGui::GetCurrentContext() &&
         g_grabbing_frame == ImGui::GetFrameCount();
}

}  // namespace drav::app
