#include "agent/context/session_context.h"
#include "app/tabs/tab_ops.h"
#include "app/tabs/workspace_refresh.h"
#include "app/window/frame_steps.h"
#include "app/window/frame_workers.h"

namespace drav::app {

void workspace_refresh_step(App& app, FrameEnv&) {
  WorkspaceRefresh& state = app.workspace_refresh;
  if (auto got = poll_workspace_refresh(state)) {
    app.tab_configs = std::move(got->tab_configs);
    app.window.tab_config_errors = std::move(got->tab_config_errors);
    app.repos = std::move(got->repos);
    app.default_tab_config_file = std::move(got->default_tab_config_file);
  }
  // Compared in place: an idle frame builds no path.
  const Pane* active = active_pane(app);
  const bool unchanged = !state.force && state.last_folder && active && active->cwd == *state.last_folder;
  if (!state.receiver && !unchanged) start_workspace_refresh(state, new_session_folder(app));
  // The probes start a dozen programs: not while the first frame is still to be shown.
  if (active && active->agent && state.frames > 0) agent::spawn_session_context_worker(active->cwd);
  ++state.frames;
}

}  // namespace drav::app
