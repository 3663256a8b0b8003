#include "app/chrome/small_windows.h"

#include <imgui.h>

#include "app/chrome/external_open.h"
#include "app/chrome/window_openers.h"
#include "app/dialogs/dialog_frame.h"
#include "drav/ui/color.h"

namespace drav::app {
namespace {

constexpr ImGuiWindowFlags kFixed =
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove;

void about_window_contents() {
  ImGui::TextUnformatted("Drav");
  ImGui::TextDisabled("Version %s", DRAV_VERSION);
  ImGui::Spacing();
  ImGui::TextUnformatted("A terminal and an AI coding agent in one window.");
}

// Answers true when its own close control was pressed.
bool whats_new_contents() {
  ImGui::Text("What's new in Drav %s", DRAV_VERSION);
  ImGui::Separator();
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextDisabled("The notes of this release appear here once they are published with it.");
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  return ImGui::Button("Close##whats_new_close");
}

}  // namespace

void show_about_window(bool& open, bool escape) {
  if (!open) return;
  if (escape) {
    open = false;
    return;
  }
  if (modal_backdrop("##about_backdrop")) {
    open = false;
    return;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const DialogArea area{"##about_window", DialogLayer::Foreground,
                        {vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f}, {0.5f, 0.5f}};
  show_styled_window(area, dialog_frame_style(DialogKind::About), [] { about_window_contents(); });
}

void show_whats_new_window(bool& open, bool escape) {
  if (!open) return;
  if (escape) {
    open = false;
    return;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ui::Rect r = whats_new_rect(ui::Rect{{vp->Pos.x, vp->Pos.y}, {vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y}});
  ImGui::SetNextWindowPos(ImVec2(r.min.x, r.min.y));
  ImGui::SetNextWindowSize(ImVec2(r.width(), 0.0f));
  bool close = false;
  if (ImGui::Begin("##whats_new_window", nullptr, kFixed | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize))
    close = whats_new_contents();
  ImGui::End();
  if (close) open = false;
}

}  // namespace drav::app
