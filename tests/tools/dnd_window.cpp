// dnd-window --state FILE [--agent] [--shot PNG] [--notice-shot PNG]: the real main window
// over a fresh home, its first pane a terminal or (--agent) an agent conversation. After
// every frame it writes what a user would see change to FILE (replaced whole): "hovered N",
// "prompt TEXT", "composer TEXT", "notice TEXT", "attachment NAME", "shot" once the --shot
// PNG holds a frame with the drop overlay and "notice-shot" once the other holds a frame
// with the pane's notice. It runs until it is killed.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "agent/agent_session.h"
#include "app/window/frame_loop.h"
#include "app/window/window_app.h"
#include "startup/clipboard_capture.h"
#include "drav/core/log_sink.h"
#include "pane/interactive/interactive_view.h"
#include "settings/data_dirs.h"

namespace {

std::string describe(drav::app::App& app, const drav::app::FrameInput& input, bool shot, bool notice_shot) {
  std::string out = "hovered " + std::to_string(input.hovered_files()) + "\n";
  if (drav::app::Pane* p = drav::app::active_pane(app)) {
    out += "prompt " + p->prompt_text + "\n";
    if (p->toast) out += "notice " + p->toast->text + "\n";
    if (p->agent) {
      out += "composer " + p->agent->input_text + "\n";
      for (const auto& a : p->agent->attachments) out += "attachment " + a.name + "\n";
    }
  }
  if (auto n = app.window_notice.text()) out += "window " + *n + "\n";
  if (shot) out += "shot\n";
  if (notice_shot) out += "notice-shot\n";
  return out;
}

void replace_file(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".tmp";
  std::ofstream(tmp) << text;
  std::filesystem::rename(tmp, path);
}

}  // namespace

int main(int argc, char** argv) {
  std::string state, shot_path, notice_shot_path;
  bool agent = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--state" && i + 1 < argc) state = argv[++i];
    else if (a == "--shot" && i + 1 < argc) shot_path = argv[++i];
    else if (a == "--notice-shot" && i + 1 < argc) notice_shot_path = argv[++i];
    else if (a == "--agent") agent = true;
    else {
      std::fprintf(stderr, "usage: dnd-window --state FILE [--agent] [--shot PNG] [--notice-shot PNG]\n");
      return 2;
    }
  }
  if (state.empty()) return 2;
  drav::core::open_debug_log(drav::settings::user_data_root());  // paste failures reach their slot
  drav::app::install_glfw_error_capture();
  drav::pane::install_interactive_view();

  drav::ui::HostOptions options;
  options.title = "Drav dnd";
  options.width = 1000;
  options.height = 680;
  drav::app::AppWindowHooks hooks;
  hooks.on_start = [agent](drav::app::App& app) {
    drav::app::Pane* p = drav::app::active_pane(app);
    if (!p) return;
    // The settings may open the first pane on an agent; the scene says which it is.
    if (agent) p->agent = drav::agent::AgentSession::make(p->cwd, std::nullopt, p->id);
    else p->agent.reset();
  };
  bool shot_done = false, notice_shot_done = false;
  int overlay_frames = 0, notice_frames = 0;
  std::string last;
  hooks.after_frame = [&](drav::app::App& app, const drav::app::FrameInput& input, drav::ui::HostFrame& frame) {
    // A few frames in: fonts have settled and self-sizing windows have been measured.
    if (!shot_path.empty() && !shot_done && input.hovered_files() > 0 && ++overlay_frames == 2) {
      frame.capture([&](const drav::ui::Image& img) { shot_done = drav::ui::write_png(shot_path, img); });
    }
    drav::app::Pane* pane = drav::app::active_pane(app);
    if (!notice_shot_path.empty() && !notice_shot_done && pane && pane->toast && ++notice_frames == 4) {
      frame.capture([&](const drav::ui::Image& img) { notice_shot_done = drav::ui::write_png(notice_shot_path, img); });
    }
    const std::string now = describe(app, input, shot_done, notice_shot_done);
    if (now != last) {
      replace_file(state, now);
      last = now;
    }
  };
  auto ran = drav::app::run_app_window_with(options, std::move(hooks));
  if (!ran) {
    std::fprintf(stderr, "dnd-window: %s\n", ran.error().message.c_str());
    return 1;
  }
  return 0;
}
