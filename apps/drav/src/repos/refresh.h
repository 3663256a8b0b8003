#pragma once
// The frame loop's side of the repository refresh: a worker re-reads the tab configs, the
// tracked list and the default marker for the folder a new session would open in, and tells
// which repository that folder belongs to. The frame only polls.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/tabs/tab_config_folder.h"
#include "drav/core/channel.h"

namespace drav::repos {

struct ReposRefreshResult {
  std::filesystem::path folder;
  std::vector<app::TabConfig> tab_configs;
  std::vector<std::pair<std::string, std::string>> tab_config_errors;  // file name, message
  app::TabConfigFolderStamp tab_config_stamp;
  std::optional<std::filesystem::path> current_repo;
  std::vector<std::filesystem::path> repos;
  std::optional<std::filesystem::path> default_tab_config;  // the marker's config file
};

struct ReposRefresh {
  std::optional<core::Receiver<ReposRefreshResult>> receiver;
  std::optional<std::filesystem::path> last_folder;
  std::optional<std::filesystem::path> current_repo;
  std::optional<std::filesystem::path> default_tab_config;
  bool refresh_requested = true;
};

// The worker's body: blocking, never on the GUI thread.
ReposRefreshResult gather_repos_refresh(const std::filesystem::path& folder,
                                        const std::optional<std::filesystem::path>& add);
void repos_refresh_worker(std::filesystem::path folder, std::optional<std::filesystem::path> add,
                          core::Sender<ReposRefreshResult> tx);

void start_repos_refresh(ReposRefresh& state, const std::filesystem::path& folder,
                         std::optional<std::filesystem::path> add);
void restart_repos_refresh(ReposRefresh& state, const std::filesystem::path& folder,
                           std::optional<std::filesystem::path> add);
void follow_repos_folder(ReposRefresh& state, const std::filesystem::path& folder);
std::optional<ReposRefreshResult> poll_repos_refresh(ReposRefresh& state);

// Whether the new-tab menu offers to track the folder's repository.
bool offer_track_current_repo(const ReposRefresh& state, const std::vector<std::filesystem::path>& tracked);

}  // namespace drav::repos
