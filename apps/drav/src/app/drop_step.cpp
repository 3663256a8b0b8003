/*
 * Routes files dropped on the window to the active pane. While settings, the runs dashboard or
 * code review is open nothing is attached, and a window notice names the view to close.
 */
#include <fmt/format.h>

#include "app/frame_helpers.h"
#include "app/frame_steps.h"
#include "app/pane_intents.h"

namespace drav::app {

void dropped_files_step(App& app, FrameEnv& env) {
  std::vector<std::string> paths = dropped_file_paths(env.input);
  if (paths.empty()) return;
  const char* view = nullptr;
  if (app.window.settings_page) view = "Settings";
  else if (app.window.runs_dashboard_open) view = "Runs";
  else if (app.code_review) view = "Code Review";
  // Settings is tested first, so with the runs dashboard open as well the notice still names
  // Settings.
  if (view) {
    app.window_notice.set(fmt::format("Close {} to attach a file", view));
    return;
  }
  Pane* pane = active_pane(app);
  if (!pane) {
    app.window_notice.set("Nothing to attach that to \u2014 no terminal pane is open");
    return;
  }
  for (const std::string& p : paths) add_path_to_pane(*pane, p);
}

}  // namespace drav::app
