#pragma once
// The Search tab: a search in the root's files through rg, else git grep, grouped by file.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/relay_client/wire/records/search_hits.h"
#include "drav/core/channel.h"
#include "drav/core/clock.h"
#include "drav/ui/painter.h"

namespace drav::tools {

struct ToolsPanel;
struct PanelAction;

using relay::SearchHit;

inline constexpr std::chrono::milliseconds kSearchPause{300};
inline constexpr std::size_t kSearchLineLimit = 500;

// What one search found; `error` is the search program's complaint, beside what it did find.
struct SearchOutcome {
  std::vector<SearchHit> hits;
  std::optional<std::string> error;
};

struct SearchState {
  std::string query;
  std::string last_query;
  std::optional<core::Clock::SteadyTime> edit_time;
  bool case_sensitive = false;
  bool regex = false;
  bool searching = false;
  std::optional<core::Receiver<SearchOutcome>> results;
  // Set to end the running search's program.
  std::shared_ptr<std::atomic<bool>> stop;
  std::vector<SearchHit> hits;
  std::optional<std::string> error;
  std::set<std::string> folded;

  // The root changed: results and last query go.
  void forget();
};

// What the pause and the query decide this frame; true when a search was started.
bool step_search(SearchState& s, const std::filesystem::path& root, core::Clock::SteadyTime now);
// Takes a result that arrived; true while one is outstanding.
bool poll_search(SearchState& s);
// A change of the text or a toggle.
void note_search_edit(SearchState& s, core::Clock::SteadyTime now, bool toggle);

// Positions in the hit list of each file's run of hits.
struct SearchGroup {
  std::string path;
  std::vector<std::size_t> hits;
};
std::vector<SearchGroup> group_hits(const std::vector<SearchHit>& hits);
// "{n}{+} results in {files} files".
std::string results_header(std::size_t hits, std::size_t groups);

// rg, else git grep --untracked, else --no-index. An error of rg comes with the hits it found.
SearchOutcome ripgrep_search(const std::filesystem::path& root, std::string_view query, bool case_sensitive,
                             bool regex, const std::atomic<bool>* stop = nullptr);
void search_files_worker(core::Sender<SearchOutcome> reply, std::filesystem::path root, std::string query,
                         bool case_sensitive, bool regex, std::shared_ptr<std::atomic<bool>> stop);

struct GitGrepRun {
  int exit_code = 0;
  std::string out;
};
// git grep -nI {extra} [-i] -F|-E -e {query} in `folder`; nothing when git cannot start.
std::optional<GitGrepRun> run_git_grep(bool case_sensitive, bool regex, std::string_view query,
                                       const std::filesystem::path& folder, std::string_view extra,
                                       const std::atomic<bool>* stop = nullptr);

// Byte ranges of the query's matches in a line; none for a pattern that does not compile.
std::vector<std::pair<std::size_t, std::size_t>> search_line_matcher(std::string_view line, std::string_view query,
                                                                     bool case_sensitive, bool regex);

// Draws the Search tab into `body`.
std::optional<PanelAction> show_search_tab(ToolsPanel& panel, ui::Rect body);

}  // namespace drav::tools
