#include "app/window/window_app.h"

#include "app/window/firewall.h"
#include "logsink/events.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <memory>

#include "agent/relay_client/turn/turn_tool_runner.h"
#include "app/window/app_start.h"
#include "app/window/frame_input_glfw.h"
#include "app/window/frame_loop.h"
#include "app/window/glfw_window_shell.h"
#include "app/account/identity.h"
#include "app/chrome/update_worker.h"
#include "app/tabs/agent_pane_hooks.h"
#include "app/settings_view/shortcuts_page.h"
#include "app/tabs/agent_panes.h"
#include "app/window/x11_wait.h"
#include "drav/core/thread.h"
#include "drav/platform/x11_selection.h"
#include "drav/platform/xdnd_hover.h"
#include "drav/ui/primary_selection.h"
#include "drav/ui/theme.h"
#include "settings/session.h"
#include "settings/settings_store.h"
#include "startup/renderer_choice.h"

// GLFW's X11 PRIMARY selection; its native header would bring Xlib's macros in.
extern "C" void glfwSetX11SelectionString(const char* string);

namespace drav::app {
namespace {

class GlfwWindowControl final : public WindowControl {
 public:
  explicit GlfwWindowControl(GLFWwindow* w) : window_(w) {}
  void request_close() override { glfwSetWindowShouldClose(window_, GLFW_TRUE); }
  void minimize() override { glfwIconifyWindow(window_); }
  void toggle_maximize() override {
    if (glfwGetWindowAttrib(window_, GLFW_MAXIMIZED)) glfwRestoreWindow(window_);
    else glfwMaximizeWindow(window_);
  }
  // GLFW's clipboard on X is the CLIPBOARD selection.
  void set_clipboard(const std::string& text) override { glfwSetClipboardString(window_, text.c_str()); }

 private:
  GLFWwindow* window_;
};

struct WindowRun {
  std::optional<App> app;
  FrameInput input;
  GLFWwindow* window = nullptr;
  std::unique_ptr<GlfwWindowControl> control;
  std::unique_ptr<GlfwWindowShell> shell;
  std::optional<FrameEnv> env;
  bool frame_failed = false;  // the part before the toolkit's frame failed
};

// PRIMARY is read on a connection of its own, off the window thread: an owner that is slow
// or hung costs the paste, never the window. Our own selection is answered by the window's
// event loop meanwhile.
void read_primary_on_worker(std::function<void(std::optional<std::string>)> done) {
  auto answer = std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(done));
  const Status started = core::spawn_named("primary-paste", [answer] {
    auto bytes = platform::read_x_selection("PRIMARY", "UTF8_STRING", std::chrono::milliseconds(2000));
    (*answer)(bytes ? std::optional<std::string>(std::string(bytes->begin(), bytes->end())) : std::nullopt);
    wake_window();
  });
  if (!started) (*answer)(std::nullopt);
}

// Any thread: the driver may report from its own.
void on_gpu_error(ui::GpuError e) {
  gpu_error_handler(e == ui::GpuError::out_of_memory ? GpuErrorClass::oom
                    : e == ui::GpuError::validation  ? GpuErrorClass::validation
                                                     : GpuErrorClass::internal);
}

}  // namespace

Status run_app_window(const ui::HostOptions& base) { return run_app_window_with(base, AppWindowHooks{}); }

Status run_app_window_with(const ui::HostOptions& base, AppWindowHooks hooks) {
  auto run = std::make_shared<WindowRun>();
  ui::HostOptions options = base;
  options.on_context = [] {
    const settings::SettingsSnapshot snap = settings::settings_snapshot();
    prepare_window_style(ImGui::GetCurrentContext(), *snap, ui::system_prefers_light());
  };
  options.on_created = [run, start = hooks.on_start] {
    install_identity_reset_hook();
    install_agent_pane_hooks();
    relay::install_turn_tools();
    run->app.emplace(make_window_app({.start_account_fetch = [] { start_account_fetch(); },
                                      .start_update_check = start_update_check}));
    if (start) start(*run->app);
  };
  options.on_window = [run](void* w) {
    run->window = static_cast<GLFWwindow*>(w);
    run->control = std::make_unique<GlfwWindowControl>(run->window);
    run->shell = std::make_unique<GlfwWindowShell>(run->window);
    attach_frame_input(run->window, &run->input);
    ui::set_primary_selection_reader(read_primary_on_worker);
    enable_window_wake(true);
    set_before_event_read([shell = run->shell.get()] { shell->before_events(); });
  };
  // The shell's cursors belong to the display connection, which the host closes on its way out.
  // Background jobs end with the window.
  options.on_closing = [run] {
    set_before_event_read({});
    ui::set_primary_selection_reader({});
    run->shell.reset();
    if (run->app) on_exit(*run->app);
    else end_window_processes();
  };
  options.on_gpu_error = on_gpu_error;
  options.wait_for_events = wait_on_x_display;
  options.poll_events = poll_x_display;
  options.before_new_frame = [run](ui::HostFrame&) {
    take_arrived_input(run->input);
    // A chord being recorded takes the keys before any chord, pane or widget sees them.
    take_shortcut_capture_keys(*run->app, run->input);
    run->env.emplace(FrameEnv{run->input});
    run->env->window = run->control.get();
    run->env->shell = run->shell.get();
    run->shell->tick();
    // A delivered drop ends the drag even if its message slipped past the peek.
    if (!run->input.dropped_paths().empty()) window_drag_hover().on_leave_or_drop();
    run->input.set_hovered_files(window_drag_hover().hovered_files());
    App& app = *run->app;
    run->frame_failed = false;
    if (!app.firewall.tripped)
      run->frame_failed = run_guarded_frame(app.firewall, app.window.notifications,
                                            [&] { frame_before_toolkit(app, *run->env); });
    deliver_frame_input(run->window, run->input);
  };
  auto ran = ui::run_window(options, [run, after = std::move(hooks.after_frame)](ui::HostFrame& frame) {
    // First, and every frame: the press times are taken in step with the toolkit's presses.
    run->shell->count_clicks();
    if (!run->env) return;
    App& app = *run->app;
    if (app.firewall.tripped) {
      // Only the recovery window: nothing of the frame code that keeps failing runs.
      switch (frame_firewall_window(app.firewall)) {
        case RecoveryAction::None: break;
        case RecoveryAction::TryAgain: try_frame_again(app.firewall); break;
        case RecoveryAction::SaveAndQuit:
          logsink::log_frame_breaker_event("save_and_quit");
          frame.close();
          break;
      }
      run->input.begin_frame();
      return;
    }
    if (run->frame_failed ||
        run_guarded_frame(app.firewall, app.window.notifications, [&] { frame_after_toolkit(app, *run->env); })) {
      discard_frame_shapes();
      frame.discard();
      run->input.begin_frame();
      return;
    }
    run->shell->show_cursor();
    if (auto text = ui::take_offered_primary_selection()) glfwSetX11SelectionString(text->c_str());
    if (after) after(*run->app, run->input, frame);
    run->input.begin_frame();
    if (run->app->window.close_requested) frame.close();
  });
  enable_window_wake(false);
  if (!ran) return std::unexpected(ran.error());
  return {};
}

}  // namespace drav::app
