#pragma once
// The tracked repositories (repos.json), the git look-ups behind them, and the worktrees Drav
// makes in its own folder. Everything here that runs git blocks: call it from a worker.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "drav/core/channel.h"
#include "drav/core/result.h"

namespace drav::repos {

// Most recently added first; never fails (a broken file reads as empty).
std::vector<std::filesystem::path> load_repos();
// Tracks the repository holding `folder` (the folder itself outside one) at the front.
void add_repo(const std::filesystem::path& folder);
std::filesystem::path repos_file();
// Equal component by component; a trailing separator counts for nothing.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

std::optional<std::filesystem::path> repo_toplevel(const std::filesystem::path& folder);
// Local branch names in git's order; empty on any failure.
std::vector<std::string> list_branches(const std::filesystem::path& repo);
// The home folder as "~" when it is a whole leading component.
std::string repo_display_path(const std::filesystem::path& folder);
// The folder's last component, or "repo" when it has none usable as a folder name.
std::string repo_dir_name(const std::filesystem::path& repo);

std::filesystem::path managed_worktrees_dir();
bool is_managed_worktree(const std::filesystem::path& folder);

inline constexpr std::uint64_t kBranchSeedBeforeEpoch = 0x9E3779B97F4A7C15ull;
std::string new_worktree_branch_name(const std::set<std::string>& taken);
// The same with a given generator seed.
std::string new_worktree_branch_name(const std::set<std::string>& taken, std::uint64_t seed);

// The new worktree's folder, or git's (or the start failure's) text.
using WorktreeResult = Result<std::filesystem::path>;
WorktreeResult create_worktree(const std::filesystem::path& repo, const std::string& branch,
                               const std::optional<std::string>& base = std::nullopt);

struct WorktreeAnswer {
  std::string branch;
  WorktreeResult result;
};
// One request's thread body: a fresh branch and its worktree; the repository is tracked on success.
void create_worktree_worker(std::filesystem::path repo, core::Sender<WorktreeAnswer> tx);

// The folder with its repository's top level (nothing on any failure).
using ToplevelAnswer = std::pair<std::filesystem::path, std::optional<std::filesystem::path>>;
void repo_toplevel_worker(std::filesystem::path folder, core::Sender<ToplevelAnswer> tx);

// The code review's look-up: tells a missing git from a folder outside any repository.
struct GitToplevelFailure {
  bool git_missing = false;
};
std::expected<std::filesystem::path, GitToplevelFailure> git_toplevel(const std::filesystem::path& folder);
std::string git_missing_notice(bool git_missing, const std::filesystem::path& folder);

}  // namespace drav::repos
