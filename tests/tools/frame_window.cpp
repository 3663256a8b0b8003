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
// makes FRAME_WINDOW_GL_ERRORS (default 9) invalid GL calls. FRAME_WINDOW_STEP_MS steps the
// toolkit's clock by that much every frame, whatever the wall clock did, so animations run
// frame by frame. Once the file FRAME_WINDOW_PROBE_FILE holds "X Y" (a point of the window),
// every drawn frame is read back and "probe C1|C2|…" lists the colours (rrggbb) that point
// took, each change once. It runs until it is closed or killed.
#include <GL/gl.h>
#include <csignal>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>

#include "agent/agent_session.h"
#include "agent/relay_client/turn/turn_tool_runner.h"
#include "app/tabs/tab_config_folder.h"
#include "app/window/frame_loop.h"
#include "app/window/window_app.h"
#include "drav/core/log_sink.h"
#include "pane/interactive/interactive_view.h"
#include "settings/data_dirs.h"
#include "drav/ui/repaint.h"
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

// The frame-stepped clock: every frame is `step` seconds after the last.
float g_step_seconds = 0;
void install_stepped_clock(float seconds) {
  g_step_seconds = seconds;
  ImGuiContextHook hook;
  hook.Type = ImGuiContextHookType_NewFramePre;
  hook.Callback = [](ImGuiContext* ctx, ImGuiContextHook*) { ctx->IO.DeltaTime = g_step_seconds; };
  ImGui::AddContextHook(ImGui::GetCurrentContext(), &hook);
}

// The colours one point of the window took, frame by frame.
struct Probe {
  const char* file = nullptr;
  bool armed = false;
  int x = 0, y = 0;
  std::string seen;  // "c1|c2|…"
  std::string last;

  void arm_from_file() {
    if (armed || !file) return;
    std::ifstream in(file);
    if (in >> x >> y) armed = true;
  }
  void take(const drav::ui::Image& img) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
    const std::uint8_t* p = img.rgba.data() + (std::size_t(y) * std::size_t(img.width) + std::size_t(x)) * 4;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x", p[0], p[1], p[2]);
    if (last == hex) return;
    last = hex;
    seen += (seen.empty() ? "" : "|") + last;
  }
};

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
  const char* step_env = std::getenv("FRAME_WINDOW_STEP_MS");
  Probe probe;
  probe.file = std::getenv("FRAME_WINDOW_PROBE_FILE");

  drav::ui::HostOptions options;
  options.title = "Drav";
  options.width = 1100;
  options.height = 700;
  options.try_gl3 = !(renderer_env && std::string(renderer_env) == "gl2");
  AppWindowHooks hooks;
  std::string tools_line;
  hooks.on_start = [orchestration, &tools_line, step_env](App& app) {
    if (step_env && std::atoi(step_env) > 0) install_stepped_clock(float(std::atoi(step_env)) / 1000.0f);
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
    probe.arm_from_file();
    if (probe.armed) {
      frame.capture([&](const drav::ui::Image& img) { probe.take(img); });
      // Read back or not, the next frame tells what this one showed.
      drav::ui::request_repaint_after(std::chrono::milliseconds(50));
    }
    const std::string now = describe(app) + tools_line + "renderer " +
                            std::string(drav::ui::renderer_name(frame.renderer())) + "\n" +
                            (probe.armed ? "probe " + probe.seen + "\n" : std::string());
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
