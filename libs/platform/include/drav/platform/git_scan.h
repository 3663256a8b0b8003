#pragma once
// Finding the repository of a folder, asking git which of its own configuration keys name
// programs (and those of its submodules, to a bound), and hardening git children with the
// overrides for them. Scans are cached per repository while its configuration is unchanged.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/platform/command.h"

namespace drav::platform {

struct GitRepo {
  std::filesystem::path work_tree;   // the folder holding the .git entry
  std::filesystem::path git_dir;
  std::filesystem::path common_dir;  // shared by linked worktrees; git_dir otherwise
  bool linked = false;               // .git is a file
};

struct FileStamp {
  std::filesystem::path path;
  bool present = false;
  std::int64_t modified_ns = 0;  // last-write time when present
  std::uint64_t size = 0;
  bool operator==(const FileStamp&) const = default;
};

inline constexpr std::string_view git_driver_key_pattern =
    "^((filter|diff|merge)\\..+\\.(clean|smudge|process|required|textconv|command|driver)|diff\\.external|"
    "core\\.(sshcommand|askpass|editor)|sequence\\.editor|gpg\\.(.+\\.)?program|credential\\.(.+\\.)?helper|"
    "submodule\\.recurse|remote\\..+\\.(uploadpack|receivepack))$";

// Includes the scan reads too, so it can tell where they point.
inline constexpr std::string_view git_include_key_pattern = "^(include|includeif\\..+)\\.path$";

inline constexpr int kGitScanMaxAgeSecs = 14;
inline constexpr int kGitSubmoduleMaxDepth = 3;
inline constexpr int kGitSubmoduleBudget = 64;
inline constexpr std::size_t kGitScanCacheLimit = 256;

std::vector<FileStamp> stamp_files(const std::vector<std::filesystem::path>& paths);
// Still matches: missing then and now, or present both times with equal time and size.
bool stamp_matches(const FileStamp& then);

// config in common_dir, config.worktree and index in git_dir, in that order.
std::vector<std::filesystem::path> watched_git_files(const GitRepo& repo);

// Looks at `folder` only, no walk upwards.
std::optional<GitRepo> find_git_dir(const std::filesystem::path& folder);

// Keys of local or worktree scope matching git_driver_key_pattern, in git's order.
std::vector<std::string> scan_git_config_for_drivers(const std::filesystem::path& folder);

struct GitInclude {
  std::string origin;  // the file holding the include, as git names it
  std::string value;   // the path as written
};
struct GitConfigScan {
  std::vector<std::string> keys;     // as scan_git_config_for_drivers
  std::vector<GitInclude> includes;  // of local or worktree scope
};
GitConfigScan scan_git_config(const std::filesystem::path& folder);

// An include that lands in the work tree (outside the git folders) names a file that
// checkouts, stash pops and merges rewrite while git runs, after any scan: such a
// repository is refused rather than scanned.
bool include_reaches_work_tree(const GitRepo& repo, const std::vector<GitInclude>& includes);

// What hardened git children get as their git folder in a refused repository, so git stops
// before it reads the repository's configuration.
inline constexpr std::string_view kRefusedGitDir =
    "/nonexistent/refused: the repository's config includes a file inside its work tree";

std::optional<std::string> parse_gitlink_entry(std::string_view record);
std::vector<std::string> parse_ls_files_gitlinks(std::string_view bytes);

void bounded_submodule_scan(const GitRepo& repo, int depth, int& budget, std::vector<std::string>& keys,
                            std::vector<FileStamp>& stamps, bool* refused = nullptr);

// Adds the safe-git environment for the repository holding `folder` (cached scan).
// Never fails: what goes wrong only narrows what is found.
void harden_git_command(Command& cmd, const std::filesystem::path& folder, bool hooks_allowed);

// Test hooks: the cache's clock, emptying the cache, and where the bound lines go
// (the support log by default).
void set_git_scan_clock(std::function<std::chrono::steady_clock::time_point()> clock);
void clear_git_scan_cache();
std::size_t git_scan_cache_size();
void set_git_scan_log_sink(std::function<void(std::string_view)> sink);

}  // namespace drav::platform
