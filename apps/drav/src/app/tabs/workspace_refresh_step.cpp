#include "agent/context/session_context.h"
#include "app/tabs/tab_ops.h"
#include "app/window/frame_steps.h"
#include "app/window/frame_workers.h"
#include "repos/refresh.h"

namespace drav::app {

void workspace_refresh_step(App& app, FrameEnv&) {
  repos::ReposRefresh& state = app.repos_refresh;
  if (auto got = repos::poll_repos_refresh(state)) {
    app.tab_configs = std::move(got->tab_configs);
    app.tab_config_stamp = std::move(got->tab_config_stamp);
    app.window.tab_config_errors = std::move(got->tab_config_errors);
    app.repos = std::move(got->repos);
    app.default_tab_config_file = std::move(got->default_tab_config);
  }
  // The focused pane's folder by reference: an idle frame builds no path.
  const Pane* active = active_pane(app);
  if (active && !active->cwd.empty()) repos::follow_repos_folder(state, active->cwd);
  else repos::follow_repos_folder(state, new_session_folder(app));
  // The probes start a dozen programs: not while the first frame is still to be shown.
  if (active && active->agent && app.context_probe_frames > 0) agent::spawn_session_context_worker(active->cwd);
  ++app.context_probe_frames;
}

}  // namespace drav::app
