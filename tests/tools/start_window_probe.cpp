// The real start-up with a window that closes after a few frames (DRAV_PROBE_FRAMES, default 3).
#include <cstdio>
#include <cstdlib>
#include <string>

#include <imgui.h>

#include "drav/ui/window_host.h"
#include "startup/lib.h"

// Runs the application's start-up with its own window runner, which copies the host options,
// limits the frames, draws a small window and prints the renderer's name. A failed run hands its
// error back to app_main.
int main(int argc, char** argv) {
  int frames = 3;
  if (const char* f = std::getenv("DRAV_PROBE_FRAMES")) frames = std::atoi(f);
  return drav::app::app_main(argc, argv, [frames](const drav::ui::HostOptions& base) -> drav::Status {
    drav::ui::HostOptions o = base;
    o.max_frames = frames;
    // Without waiting, the frames go by with no input, so the limit is reached.
    o.wait_when_idle = false;
    auto ran = drav::ui::run_window(o, [](drav::ui::HostFrame&) {
      ImGui::Begin("probe");
      ImGui::End();
    });
    if (!ran) return std::unexpected(ran.error());
    std::printf("%s\n", std::string(drav::ui::renderer_name(ran->renderer)).c_str());
    return {};
  });
}
