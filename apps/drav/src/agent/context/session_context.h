#pragma once
// What a turn learns of its working folder: the git text, the project's instruction files and
// its check command, gathered on worker threads into a process-wide cache that the frame and
// the turn read at once.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/relay_client/wire/session_context.h"
#include "drav/platform/limited_run.h"

namespace drav::agent {

using ContextClock = std::chrono::steady_clock;
inline constexpr std::chrono::seconds kSessionContextRefresh{5};
inline constexpr std::size_t kInstructionBudget = 12'288;

struct SessionContextEntry {
  std::string git;
  std::string instructions;
  std::string check;
  ContextClock::time_point updated{};
  bool refreshing = false;
};

struct SessionContextTexts {
  std::string git;
  std::string instructions;
  std::string check;
  bool operator==(const SessionContextTexts&) const = default;
};

// Tests replace the clock and the way workers start; returns the hooks in place before.
struct SessionContextHooks {
  std::function<ContextClock::time_point()> now;
  std::function<void(std::function<void()>)> start;  // default: a detached thread
  // Asks the library and environment caches to refresh the folder; default: their own.
  std::function<void(const std::filesystem::path&)> neighbours;
  // How long each git run of a worker may take (the fact-gathering limit unless a test shortens it).
  std::chrono::milliseconds git_limit = platform::kFactChildLimit;
};
SessionContextHooks set_session_context_hooks(SessionContextHooks hooks);

namespace testing {
// Waits up to `limit` until no worker thread (of the default start) runs; false when some do.
bool wait_session_context_workers(std::chrono::milliseconds limit);
}  // namespace testing

// Refreshes the folder's entry when it is missing, or 5 s old and not refreshing; answers
// whether a worker was started. Also asks the library and environment caches to refresh.
bool spawn_session_context_worker(const std::filesystem::path& folder);
SessionContextTexts cached_session_context(const std::filesystem::path& folder);
std::optional<SessionContextEntry> session_context_entry(const std::filesystem::path& folder);
void clear_session_context_cache();
void session_context_worker(const std::filesystem::path& folder, std::chrono::milliseconds git_limit = platform::kFactChildLimit);

std::optional<relay::SessionContext> build_session_context(const std::filesystem::path& folder, bool skip);

// Gatherers: each gives an empty text for nothing.
std::optional<std::string> git_output(const std::filesystem::path& folder, const std::vector<std::string>& args,
                                      std::chrono::milliseconds limit = platform::kFactChildLimit);
std::optional<std::filesystem::path> folder_git_toplevel(const std::filesystem::path& folder,
                                                        std::chrono::milliseconds limit = platform::kFactChildLimit);
std::string git_context_text(const std::filesystem::path& folder, std::chrono::milliseconds limit = platform::kFactChildLimit);
std::string instruction_files_text(const std::filesystem::path& folder);
// The user-wide file's folder is the configuration folder; tests pass their own.
std::string instruction_files_text(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& toplevel,
                                   const std::optional<std::filesystem::path>& config_folder);
std::string detect_check_command(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& toplevel);

void exclude_from_check_detection(const std::filesystem::path& folder);
bool is_excluded_from_check_detection(const std::filesystem::path& folder);

std::string local_date_string();
std::optional<std::string> shell_from_env();
std::int64_t local_utc_offset();
std::optional<std::int64_t> parse_utc_offset(std::string_view text);
// Days since 1970-01-01 as year-month-day.
std::string civil_date_text(std::int64_t seconds_since_epoch);

void collect_rules_files(const std::filesystem::path& folder, int depth, std::vector<std::filesystem::path>& list);

// The repository facts read back from a git text.
std::optional<app::RepoSummary> repo_facts_from_git_text(std::string_view git);

}  // namespace drav::agent
