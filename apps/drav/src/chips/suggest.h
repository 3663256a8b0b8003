#pragma once
// The inline suggestion of both prompt boxes: past commands, the shell history, then path
// completion on disk, behind a one-entry cache keyed by (text, folder); and the relay's
// completion once the user pauses.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/relay_client/account/suggestion.h"
#include "agent/state/composer_state.h"
#include "drav/core/channel.h"
#include "drav/shell/block.h"

namespace drav::chips {

// The file-system questions the suggestion asks, so tests can count them.
class SuggestionFs {
 public:
  struct Entry {
    std::string name;
    bool is_dir = false;
  };
  virtual ~SuggestionFs() = default;
  virtual bool is_directory(const std::filesystem::path& p) const = 0;
  virtual std::vector<Entry> list(const std::filesystem::path& dir) const = 0;
};
const SuggestionFs& real_suggestion_fs();

// The folder a typed folder part names: "~" and "~/…" in the home folder, an absolute path as
// it is, anything else under the working folder.
std::filesystem::path expand_home_prefix(std::string_view part, const std::filesystem::path& cwd);

// False only for a plain "cd <folder>" whose folder, resolved against cwd, is not a directory.
bool cd_target_exists(std::string_view line, const std::filesystem::path& cwd,
                      const SuggestionFs& fs = real_suggestion_fs());

// Completes the last word of `line` with the first entry of its folder that extends it (folders
// first, then by lowercase name), "/" after a folder; only folders when `folders_only`.
std::optional<std::string> compute_prompt_suggestion(const std::filesystem::path& cwd, std::string_view line,
                                                     bool folders_only,
                                                     const SuggestionFs& fs = real_suggestion_fs());

// The shell history list, with an index that finds the first entry extending a prefix.
class ShellHistory {
 public:
  ShellHistory() = default;
  explicit ShellHistory(std::vector<std::string> entries);
  const std::vector<std::string>& entries() const { return entries_; }
  // The first entry in list order that is strictly longer than `prefix`, starts with it and
  // passes `accept`.
  template <class Accept>
  std::optional<std::size_t> first_extending(std::string_view prefix, Accept&& accept) const;

 private:
  std::pair<std::size_t, std::size_t> sorted_range(std::string_view prefix) const;
  std::vector<std::string> entries_;
  std::vector<std::uint32_t> sorted_;  // entry indices in byte order of their text
};

// Commands of a bash history ("#<secs>" stamp lines skipped) or a zsh extended history
// (": <time>:<secs>;<command>", metafied bytes restored), trimmed, in file order; a line that is
// not UTF-8 is left out.
std::vector<std::string> parse_shell_history(std::string_view text);
inline constexpr std::size_t kShellHistoryLines = 8000;
// Newest first, each text once at its newest place, at most kShellHistoryLines.
std::vector<std::string> newest_unique_history(std::vector<std::string> oldest_first);
// Once per process: ".zsh_history" then ".bash_history" of the home folder, newest first.
const ShellHistory& load_shell_history();

struct SuggestionCache {
  std::optional<std::pair<std::string, std::string>> key;  // (text, folder)
  std::optional<std::string> result;
};
// A hit holds the cached result (which may be no suggestion); a miss is nothing.
std::optional<std::optional<std::string>> cached_prompt_suggestion(const SuggestionCache& cache, std::string_view text,
                                                                   std::string_view folder);
void cache_prompt_suggestion(SuggestionCache& cache, std::pair<std::string, std::string> key,
                             std::optional<std::string> result);

// The box's own commands come from the pane's blocks or the composer's records, oldest first.
struct SuggestionSources {
  std::span<const shell::CommandBlock> blocks;
  const ShellHistory& history;
  const SuggestionFs& fs;
  SuggestionCache& cache;
  std::span<const agent::CommandRecord> records = {};
};
std::optional<std::string> prompt_suggestion_from(std::string_view text, const std::filesystem::path& cwd,
                                                  const SuggestionSources& sources);
// With the process history, the real disk and the thread's cache.
std::optional<std::string> prompt_suggestion(std::string_view text, const std::vector<shell::CommandBlock>& blocks,
                                             const std::filesystem::path& cwd);
// The agent composer's: its own commands, no relay completion.
std::optional<std::string> composer_prompt_suggestion(std::string_view text, const std::vector<agent::CommandRecord>& commands,
                                                      const std::filesystem::path& cwd);
SuggestionCache& thread_suggestion_cache();

// The relay's whole-line completion, asked once the text has stood still for 0.6 s.
inline constexpr std::size_t kGhostMisses = 32;
struct GhostState {
  std::string last_text;
  std::chrono::steady_clock::time_point first_seen{};
  std::optional<std::string> pending;  // the text of the request in flight
  std::optional<core::Receiver<relay::SuggestionReply>> answer_rx;
  std::optional<std::pair<std::string, std::string>> answer;  // (partial, suggestion)
  std::vector<std::string> misses;                           // oldest first, at most kGhostMisses
};
// Once per frame with the prompt's text: the relay's answer once it has come, else nothing.
// Uses the process-wide state, the `ai_ghost` setting and the real clock.
std::optional<std::string> ghost_suggestion(std::string_view text, const std::filesystem::path& cwd,
                                            const std::vector<shell::CommandBlock>& blocks);
// The same against a given state and time, for tests.
std::optional<std::string> ghost_suggestion_at(GhostState& state, std::string_view text, const std::filesystem::path& cwd,
                                               const std::vector<shell::CommandBlock>& blocks,
                                               std::chrono::steady_clock::time_point now, bool enabled);
// The pane's 8 newest commands, newest first, each with its secrets masked.
std::vector<std::string> ghost_recent_commands(const std::vector<shell::CommandBlock>& blocks);

// ---- template body ----
template <class Accept>
std::optional<std::size_t> ShellHistory::first_extending(std::string_view prefix, Accept&& accept) const {
  auto fits = [&](std::size_t i) {
    const std::string& e = entries_[i];
    return e.size() > prefix.size() && e.compare(0, prefix.size(), prefix) == 0 && accept(e);
  };
  const auto [lo, hi] = sorted_range(prefix);
  // A short prefix matches much of the list: a scan in list order meets a match early.
  if (hi - lo > 2048) {
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (fits(i)) return i;
    return std::nullopt;
  }
  std::optional<std::size_t> best;
  for (std::size_t k = lo; k < hi; ++k) {
    const std::size_t i = sorted_[k];
    if (best && i >= *best) continue;
    if (fits(i)) best = i;
  }
  return best;
}

}  // namespace drav::chips
