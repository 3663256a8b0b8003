// Opens the window through the host for a few frames; prints the renderer that ran.
// window_smoke [--frames N] [--png FILE] [--no-gl3]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <imgui.h>

#include "drav/ui/theme.h"
#include "drav/ui/widgets.h"
#include "drav/ui/window_host.h"

// Runs the window host for a bounded number of frames and checks what can be seen from outside:
// that it started, that its closing hook ran exactly once with the toolkit still up, and that a
// requested picture was written. The callbacks capture local variables by reference, and these are
// judged after run_window returns. Any failed check gives exit code 1, a bad argument 2.
int main(int argc, char** argv) {
  using namespace drav::ui;
  HostOptions options;
  options.title = "Drav window smoke";
  options.width = 640;
  options.height = 400;
  options.max_frames = 5;
  std::string png;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Text that is not a number reads as 0 and is raised to 1, so at least one frame is asked for.
    // An option missing its value falls through to the usage text.
    if (a == "--frames" && i + 1 < argc) options.max_frames = std::max(1, std::atoi(argv[++i]));
    else if (a == "--png" && i + 1 < argc) png = argv[++i];
    else if (a == "--no-gl3") options.try_gl3 = false;
    else {
      std::fprintf(stderr, "usage: window_smoke [--frames N] [--png FILE] [--no-gl3]\n");
      return 2;
    }
  }
  options.on_created = [] { apply_style(ImGui::GetCurrentContext(), 15.0f); };
  // The closing hook must come while the toolkit, and so the window and its display, still stand.
  int closings_before_teardown = 0, closings = 0;
  options.on_closing = [&] {
    ++closings;
    if (ImGui::GetCurrentContext() != nullptr) ++closings_before_teardown;
  };
  // Without --png there is nothing to write, so the final check passes from the start.
  bool wrote = png.empty();
  auto ran = run_window(options, [&](HostFrame& f) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##smoke", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::TextUnformatted("Drav window smoke");
    ImGui::Text("renderer: %s", std::string(renderer_name(f.renderer())).c_str());
    ImGui::Button("Button");
    ImGui::End();
    // The index counts from 0: with 5 frames the capture is asked for at index 4, the last one.
    if (!png.empty() && f.index() + 1 == options.max_frames) {
      f.capture([&](const Image& img) { wrote = write_png(png, img); });
    }
  });
  if (!ran) {
    std::fprintf(stderr, "window_smoke: %s\n", ran.error().message.c_str());
    return 1;
  }
  if (closings != 1 || closings_before_teardown != 1) {
    std::fprintf(stderr, "window_smoke: the closing hook ran %d times, %d before teardown\n", closings,
                 closings_before_teardown);
    return 1;
  }
  // The renderer's name goes to stdout before the picture is checked, so it appears even when
  // writing the picture failed.
  std::printf("%s\n", std::string(renderer_name(ran->renderer)).c_str());
  if (!wrote) {
    std::fprintf(stderr, "window_smoke: could not write %s\n", png.c_str());
    return 1;
  }
  return 0;
}
