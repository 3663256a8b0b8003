#pragma once
// Tracked repositories (repos.json) and the git look-ups the tab code needs.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "drav/core/channel.h"
#include "drav/core/result.h"

namespace drav::app {

std::vector<std::filesystem::path> load_repos();
// Tracks the repository holding `folder` (its top level), keeping the list sorted.
Status add_repo(const std::filesystem::path& folder);
std::optional<std::filesystem::path> repo_toplevel(const std::filesystem::path& folder);
std::vector<std::string> list_branches(const std::string& repo);
std::string repo_display_path(const std::filesystem::path& path);

struct GitToplevelFailure {
  bool git_missing = false;
};
std::expected<std::filesystem::path, GitToplevelFailure> git_toplevel(const std::filesystem::path& folder);
std::string git_missing_notice(bool git_missing, const std::filesystem::path& folder);

// Creates a worktree with a new branch beside the repository and tracks it; one result.
void create_worktree_worker(core::Sender<Result<std::filesystem::path>> tx, std::string repo);

}  // namespace drav::app
