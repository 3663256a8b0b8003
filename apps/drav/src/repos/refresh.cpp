/*
 * Runs the repository refresh on a worker thread and passes its one answer to the frame loop over
 * a channel. follow_repos_folder and restart_repos_refresh start the worker, which gathers a
 * ReposRefreshResult and sends it; poll_repos_refresh takes it without blocking and copies what
 * later frames need into ReposRefresh. An engaged receiver means a refresh is in flight, and that
 * keeps follow_repos_folder from starting a second one.
 */
#include "repos/refresh.h"

#include <algorithm>
#include <stdexcept>

#include "app/tabs/tab_config_folder.h"
#include "drav/core/thread.h"
#include "repos/repos.h"

namespace drav::repos {

namespace fs = std::filesystem;

ReposRefreshResult gather_repos_refresh(const fs::path& folder, const std::optional<fs::path>& add) {
  // Adding comes first so that the list loaded below already holds the new entry.
  if (add) add_repo(*add);
  ReposRefreshResult out;
  out.folder = folder;
  app::LoadedTabConfigs loaded = app::load_tab_configs();
  out.tab_configs = std::move(loaded.configs);
  out.tab_config_stamp = std::move(loaded.stamp);
  for (app::TabConfigLoadError& e : loaded.errors)
    out.tab_config_errors.emplace_back(std::move(e.file_name), std::move(e.message));
  out.current_repo = repo_toplevel(folder);
  // A managed worktree has a top level of its own; clearing it keeps offer_track_current_repo from
  // returning true for it.
  if (out.current_repo && is_managed_worktree(*out.current_repo)) out.current_repo.reset();
  out.repos = load_repos();
  out.default_tab_config = app::read_default_tab_config();
  return out;
}

void repos_refresh_worker(fs::path folder, std::optional<fs::path> add, core::Sender<ReposRefreshResult> tx) {
  (void)tx.send(gather_repos_refresh(folder, add));  // a dropped refresh: the answer goes nowhere
}

void start_repos_refresh(ReposRefresh& state, const fs::path& folder, std::optional<fs::path> add) {
  auto [tx, rx] = core::unbounded_channel<ReposRefreshResult>();
  state.receiver = std::move(rx);
  auto started = core::spawn_named("drav-repos", [folder, add = std::move(add), tx = std::move(tx)]() mutable {
    repos_refresh_worker(std::move(folder), std::move(add), std::move(tx));
  });
  // The frame firewall handles a refused thread as a failed frame.
  if (!started) throw std::runtime_error("failed to spawn thread");
}

void restart_repos_refresh(ReposRefresh& state, const fs::path& folder, std::optional<fs::path> add) {
  // Dropping the receiver abandons a refresh still under way, so its older answer cannot reach the
  // state.
  state.receiver.reset();
  state.refresh_requested = false;
  start_repos_refresh(state, folder, std::move(add));
}

void follow_repos_folder(ReposRefresh& state, const fs::path& folder) {
  if (state.receiver) return;
  // last_folder is set when an answer arrives, so a worker that ended without one leaves a new
  // folder due for another try.
  if (!state.refresh_requested && state.last_folder && same_folder(*state.last_folder, folder)) return;
  state.refresh_requested = false;
  start_repos_refresh(state, folder, std::nullopt);
}

std::optional<ReposRefreshResult> poll_repos_refresh(ReposRefresh& state) {
  if (!state.receiver) return std::nullopt;
  auto got = state.receiver->try_recv();
  if (!got) {
    // A worker that ended without answering: the next folder check starts another.
    if (got.error() == core::TryRecvError::Disconnected) state.receiver.reset();
    return std::nullopt;
  }
  state.receiver.reset();
  state.last_folder = got->folder;
  state.current_repo = got->current_repo;
  state.default_tab_config = got->default_tab_config;
  return std::move(*got);
}

bool offer_track_current_repo(const ReposRefresh& state, const std::vector<fs::path>& tracked) {
  if (!state.current_repo) return false;
  return std::none_of(tracked.begin(), tracked.end(), [&](const fs::path& p) { return same_folder(p, *state.current_repo); });
}

}  // namespace drav::repos
