/*
 * Hands app_main a function that opens a window with nothing in it but one undecorated ImGui
 * window over the whole main viewport. Theme, style and the events for skipped fonts are dealt
 * with once, as the window is created.
 */
#include <imgui.h>

#include "drav/ui/fonts.h"
#include "drav/ui/theme.h"
#include "drav/ui/window_host.h"
#include "lib.h"
#include "logsink/events.h"

namespace {

// An empty themed frame until the application object takes over the window.
drav::Status run_plain_window(const drav::ui::HostOptions& base) {
  using namespace drav::ui;
  HostOptions options = base;
  options.on_created = [] {
    set_theme_mode(resolve_theme_mode(ThemeSetting::System, system_prefers_light()));
    apply_style(ImGui::GetCurrentContext(), 15.0f);
    for (const SkippedFont& s : take_skipped_fonts()) {
      drav::logsink::log_font_skipped_event(s.list, s.slot, s.bytes);
    }
  };
  auto ran = run_window(options, [](HostFrame&) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Position and size are set again in every frame, so the root window follows a resize of the
    // viewport.
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::Begin("##root", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::End();
  });
  if (!ran) return std::unexpected(ran.error());
  return {};
}

}  // namespace

int main(int argc, char** argv) { return drav::app::app_main(argc, argv, run_plain_window); }
