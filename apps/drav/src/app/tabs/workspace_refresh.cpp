/*
 * Runs the workspace reads on a worker thread and hands the result back through a channel with
 * room for one message. A receiver in the state means that a run is under way: starting checks it,
 * polling clears it.
 */
#include "app/tabs/workspace_refresh.h"

#include <stdexcept>

#include "app/tabs/repos.h"
#include "app/tabs/tab_config_folder.h"
#include "drav/core/log.h"
#include "drav/core/thread.h"

namespace drav::app {

namespace fs = std::filesystem;

WorkspaceRefreshResult run_workspace_refresh(const WorkspaceRefreshRequest& request) {
  if (request.track_folder) {
    // Tracking comes before load_repos, so the new repository is already in this result. A failure
    // is only logged and the lists are still read.
    if (auto added = add_repo(*request.track_folder); !added) log::warn("drav::repos", added.error().message);
  }
  WorkspaceRefreshResult out;
  LoadedTabConfigs loaded = load_tab_configs();
  out.tab_configs = std::move(loaded.configs);
  for (TabConfigLoadError& e : loaded.errors) out.tab_config_errors.emplace_back(std::move(e.file_name), std::move(e.message));
  out.repos = load_repos();
  out.default_tab_config_file = read_default_tab_config();
  return out;
}

std::optional<WorkspaceRefreshResult> poll_workspace_refresh(WorkspaceRefresh& state) {
  if (!state.receiver) return std::nullopt;
  auto got = state.receiver->try_recv();
  if (!got) {
    // A worker that ended without an answer must not hold the receiver, or start_workspace_refresh
    // would refuse from then on.
    if (got.error() == core::TryRecvError::Disconnected) state.receiver.reset();
    return std::nullopt;
  }
  state.receiver.reset();
  return std::move(*got);
}

namespace {

void spawn_refresh(WorkspaceRefresh& state, const fs::path& folder, WorkspaceRefreshRequest request) {
  auto [tx, rx] = core::make_channel<WorkspaceRefreshResult>(1);
  state.receiver = std::move(rx);
  // Noted at the start rather than on arrival, so the same folder does not start another run
  // unless forced.
  state.last_folder = folder;
  state.force = false;
  auto started = core::spawn_named("drav-workspace", [tx = std::move(tx), request = std::move(request)]() mutable {
    (void)tx.try_send(run_workspace_refresh(request));  // a closed window has dropped its end
  });
  // The frame firewall handles a refused thread as a failed frame.
  if (!started) throw std::runtime_error("failed to spawn thread");
}

}  // namespace

bool start_workspace_refresh(WorkspaceRefresh& state, const fs::path& folder) {
  if (state.receiver) return false;
  if (!state.force && state.last_folder && *state.last_folder == folder) return false;
  spawn_refresh(state, folder, {});
  return true;
}

void restart_workspace_refresh(WorkspaceRefresh& state, const fs::path& folder, WorkspaceRefreshRequest request) {
  // The old worker is not stopped; it runs on and its result is lost with the receiver.
  state.receiver.reset();
  spawn_refresh(state, folder, std::move(request));
}

}  // namespace drav::app
