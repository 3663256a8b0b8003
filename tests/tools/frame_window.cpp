// frame-window: the real main window, titled "Drav" like the product, that writes what a user
// would see change to the file named by FRAME_WINDOW_STATE after every frame (replaced whole
// when it changes): "dashboard 0|1", "pane_top Y" (the focused pane's top edge), "menu 0|1",
// "configs A|B|…" (the tab configs the new-session menu lists), "jobs N" (the title bar's badge
// count), "settings PAGE|-", "prompt TEXT", "output TEXT" (the last block's output, last line),
// "block COMMAND running|ended", "configdir
// PATH", "turn_tools A|B|…" (the routing table the window gives agent turns), "renderer
// opengl3|opengl2", "gpu_errors N" (the renderer's error count), "wedged 0|1" and "notices
// A|B|…" (the notification centre's titles). FRAME_WINDOW_SEED=orchestration makes the first
// pane an orchestrator with one worker, as an earlier run would have left it.
// FRAME_WINDOW_RENDERER=gl2 opens the compatibility renderer. After SIGUSR1 the next frame
// makes FRAME_WINDOW_GL_ERRORS (default 9) invalid GL calls. It runs until it is closed or killed.
#include <GL/gl.h>
#include <csignal>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "agent/agent_session.h"
#include "agent/relay_client/turn/turn_tool_runner.h"
#include "app/tabs/tab_config_folder.h"
#include "app/window/frame_loop.h"
#include "app/window/window_app.h"
#include "drav/core/log_sink.h"
#include "pane/interactive/interactive_view.h"
#include "settings/data_dirs.h"
#include "startup/renderer_choice.h"

namespace {

using namespace drav::app;

std::string last_line(const std::string& text) {
  std::size_t end = text.find_last_not_of("\r\n");
  if (end == std::string::npos) return {};
  const std::size_t start = text.find_last_of("\r\n", end);
  return text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
}

std::string describe(App& app) {
  std::string out;
  out += "dashboard " + std::to_string(app.window.runs_dashboard_open ? 1 : 0) + "\n";
  if (Pane* p = active_pane(app)) {
    out += "pane_top " + std::to_string(int(p->rect.min_y)) + "\n";
    out += "prompt " + p->prompt_text + "\n";
    if (!p->blocks.empty()) {
      const drav::shell::CommandBlock& b = p->blocks.back();
      out += "output " + last_line(b.output) + "\n";
      out += "block " + b.command + (b.state == drav::shell::BlockState::Running ? " running" : " ended") + "\n";
    }
  }
  out += "menu " + std::to_string(app.window.new_session_menu_open ? 1 : 0) + "\n";
  out += "configs ";
  for (std::size_t i = 0; i < app.tab_configs.size(); ++i) out += (i ? "|" : "") + app.tab_configs[i].name;
  out += "\n";
  out += "jobs " + std::to_string(app.chrome.cloud_jobs.count) + "\n";
  out += "settings " + (app.window.settings_page ? std::to_string(*app.window.settings_page) : std::string("-")) + "\n";
  out += "configdir " + tab_configs_dir().string() + "\n";
  const RendererFlags& f = renderer_flags();
  out += "gpu_errors " + std::to_string(f.graphics_error_count.load()) + "\n";
  out += "wedged " + std::to_string(f.renderer_wedged.load() ? 1 : 0) + "\n";
  out += "notices ";
  for (std::size_t i = 0; i < app.window.notifications.notifications.size(); ++i)
    out += (i ? "|" : "") + app.window.notifications.notifications[i].title;
  out += "\n";
  return out;
}

void replace_file(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".tmp";
  std::ofstream(tmp) << text;
  std::filesystem::rename(tmp, path);
}

volatile std::sig_atomic_t g_force_gl_errors = 0;

}  // namespace

int main() {
  const char* state = std::getenv("FRAME_WINDOW_STATE");
  if (!state || !*state) {
    std::fprintf(stderr, "frame-window: set FRAME_WINDOW_STATE\n");
    return 2;
  }
  const char* seed = std::getenv("FRAME_WINDOW_SEED");
  const bool orchestration = seed && std::string(seed) == "orchestration";
  drav::pane::install_interactive_view();
  // Event lines reach the support log as they do in the product.
  drav::core::open_debug_log(drav::settings::user_data_root());
  std::signal(SIGUSR1, [](int) { g_force_gl_errors = 1; });
  const char* errors_env = std::getenv("FRAME_WINDOW_GL_ERRORS");
  const int gl_errors = errors_env ? std::atoi(errors_env) : 9;
  const char* renderer_env = std::getenv("FRAME_WINDOW_RENDERER");

  drav::ui::HostOptions options;
  options.title = "Drav";
  options.width = 1100;
  options.height = 700;
  options.try_gl3 = !(renderer_env && std::string(renderer_env) == "gl2");
  AppWindowHooks hooks;
  std::string tools_line;
  hooks.on_start = [orchestration, &tools_line](App& app) {
    tools_line = "turn_tools ";
    bool first = true;
    for (const auto& [name, handler] : drav::relay::default_turn_tools()) {
      tools_line += (first ? "" : "|") + name;
      first = false;
    }
    tools_line += "\n";
    if (!orchestration) return;
    Pane* lead = active_pane(app);
    if (!lead) return;
    lead->agent = drav::agent::start_orchestrator(lead->cwd, std::nullopt, lead->id);
    drav::agent::OrchestrationWorker w;
    w.name = "parser-port";
    w.model = "auto";
    w.task = "Port the parser";
    w.pane_id = 900;
    w.previous_session = true;
    lead->agent->workers.push_back(w);
  };
  std::string last;
  hooks.after_frame = [&](App& app, const FrameInput&, drav::ui::HostFrame& frame) {
    if (g_force_gl_errors) {
      g_force_gl_errors = 0;
      for (int i = 0; i < gl_errors; ++i) glBindTexture(0x1234, 0);  // GL_INVALID_ENUM
    }
    const std::string now = describe(app) + tools_line + "renderer " +
                            std::string(drav::ui::renderer_name(frame.renderer())) + "\n";
    if (now != last) {
      replace_file(state, now);
      last = now;
    }
  };
  auto ran = run_app_window_with(options, std::move(hooks));
  if (!ran) {
    std::fprintf(stderr, "frame-window: %s\n", ran.error().message.c_str());
    return 1;
  }
  return 0;
}
