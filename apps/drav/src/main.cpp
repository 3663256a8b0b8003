#include <cstdio>

#include <imgui.h>

#include "drav/ui/fonts.h"
#include "drav/ui/theme.h"
#include "drav/ui/window_host.h"
#include "lib.h"
#include "logsink/events.h"

namespace {

// An empty themed window until the full window start-up takes over.
int run_plain_window(const std::vector<std::string>&) {
  using namespace drav::ui;
  HostOptions options;
  options.on_created = [] {
    set_theme_mode(resolve_theme_mode(ThemeSetting::System, system_prefers_light()));
    apply_style(ImGui::GetCurrentContext(), 15.0f);
    for (const SkippedFont& s : take_skipped_fonts()) {
      drav::logsink::log_font_skipped_event(s.list, s.slot, s.bytes);
    }
  };
  auto ran = run_window(options, [](HostFrame&) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::Begin("##root", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::End();
  });
  if (!ran) {
    std::fprintf(stderr, "Error: %s\n", ran.error().message.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return drav::app::app_main(argc, argv, run_plain_window); }
