#pragma once
// The workspace refresh: a worker that re-reads the tab configs, their errors, the tracked
// repositories and the default tab config marker for a folder, so that files made while the
// window runs show up without a restart. The frame only polls.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/tabs/tab_config.h"
#include "drav/core/channel.h"

namespace drav::app {

struct WorkspaceRefreshResult {
  std::vector<TabConfig> tab_configs;
  std::vector<std::pair<std::string, std::string>> tab_config_errors;  // file name, message
  std::vector<std::filesystem::path> repos;
  std::optional<std::filesystem::path> default_tab_config_file;
};

struct WorkspaceRefreshRequest {
  // A folder whose repository is to be tracked before the lists are read again.
  std::optional<std::filesystem::path> track_folder;
};

struct WorkspaceRefresh {
  std::optional<core::Receiver<WorkspaceRefreshResult>> receiver;
  std::optional<std::filesystem::path> last_folder;  // the folder the last run was started for
  bool force = false;
  std::uint64_t frames = 0;  // frames the step has run in
};

// The worker's body: blocking, never on the GUI thread.
WorkspaceRefreshResult run_workspace_refresh(const WorkspaceRefreshRequest& request);

// The finished run's result, once; nothing while it runs or when none was started.
std::optional<WorkspaceRefreshResult> poll_workspace_refresh(WorkspaceRefresh& state);
// Starts a run for the folder when none runs and the folder differs from the last one or a run
// was forced; answers whether it started one.
bool start_workspace_refresh(WorkspaceRefresh& state, const std::filesystem::path& folder);
// Drops a running refresh, clears the force flag and starts a new run for the folder.
void restart_workspace_refresh(WorkspaceRefresh& state, const std::filesystem::path& folder,
                               WorkspaceRefreshRequest request);

}  // namespace drav::app
