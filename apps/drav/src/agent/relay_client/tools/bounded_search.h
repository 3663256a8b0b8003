#pragma once
// The agent's file searches: one git child run under line, byte, width and time limits, the
// folder walk used when git cannot serve, where a search may look, and the find_files, glob
// and grep tools built on them.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/result.h"
#include "drav/platform/command.h"

namespace drav::relay {

inline constexpr std::uint64_t kNoResultLimit = UINT64_MAX;
inline constexpr std::uint64_t kWalkFolderLimit = 4'000;
inline constexpr std::uint32_t kWalkDepthLimit = 12;
inline constexpr std::size_t kStdoutChunk = 65'536;
inline constexpr std::size_t kStdoutChunksInFlight = 4;
inline constexpr std::size_t kStderrKept = 8'192;
inline constexpr std::size_t kGlobShown = 200;

struct SearchLimits {
  std::uint64_t max_results = kNoResultLimit;
  std::uint64_t max_bytes = 262'144;
  std::uint64_t max_line_chars = 400;
  std::chrono::nanoseconds time_limit = std::chrono::seconds(20);
};

enum class SearchStop : std::uint8_t { finished = 0, result_limit = 1, byte_limit = 2, time_limit = 3, folder_limit = 4 };

struct SearchOutput {
  std::vector<std::string> lines;
  std::string stderr_bytes;
  bool exited = false;
  std::int32_t exit_code = 0;
  SearchStop stop = SearchStop::finished;
};

using SearchFilter = std::function<bool(std::string_view)>;

// One line as it arrives: the first bytes kept, the rest only counted.
struct LineAccumulator {
  std::string kept;
  std::uint64_t bytes = 0;
  std::uint64_t chars = 0;
  char last = 0;
  bool has_last = false;
  void append(std::string_view part, const SearchLimits& limits);
  bool empty() const { return bytes == 0; }
};

// Continue (nothing) or why the run ends; the accumulator starts over.
std::optional<SearchStop> accept_search_line(LineAccumulator& acc, const SearchLimits& limits,
                                             const SearchFilter& filter, std::vector<std::string>& kept,
                                             std::uint64_t& accepted);
std::string search_line_text(const LineAccumulator& acc);
std::string clip_search_line(const LineAccumulator& acc, std::uint64_t max_chars, bool stopped_inside);

// The line machine of a run, fed the child's output chunk by chunk.
class SearchLineSplitter {
 public:
  SearchLineSplitter(const SearchLimits& limits, const SearchFilter& filter) : limits_(limits), filter_(filter) {}
  // Nothing while the run goes on.
  std::optional<SearchStop> feed(std::string_view chunk);
  // The output ended: the unfinished line counts as a complete one.
  SearchStop end_of_stream();
  std::vector<std::string> take_lines() { return std::move(lines_); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  const SearchLimits& limits_;
  const SearchFilter& filter_;
  LineAccumulator acc_;
  std::vector<std::string> lines_;
  std::uint64_t accepted_ = 0;
};

std::optional<std::string> search_stop_note(SearchStop stop, std::uint64_t count, const SearchLimits& limits,
                                            std::string_view noun, bool show_count_notes);
std::string format_search_output(const std::vector<std::string>& lines, std::string_view prefix,
                                 const std::optional<std::string>& note);

// Runs the prepared child (stdin null, stdout and stderr piped) to a limit or its end.
Result<SearchOutput> run_bounded_search(platform::Command command, const SearchLimits& limits,
                                        const SearchFilter& filter);

// The in-process walk: breadth first, links not followed, bulky and hidden folders skipped.
SearchOutput walk_for_matches(const std::filesystem::path& root, const SearchFilter& filter,
                              std::uint64_t max_results, std::chrono::steady_clock::time_point deadline);

struct SearchRoot {
  std::filesystem::path dir;
  std::string display_prefix;
  std::optional<std::string> file_name;
};

bool is_credential_folder_name(std::string_view name);
// The root a search tool runs in, or its refusal text (starting with the tool's name).
Result<SearchRoot> resolve_search_root(std::string_view tool, std::optional<std::string_view> path,
                                       const std::filesystem::path& cwd);
std::vector<std::string> search_pathspecs();
bool glob_match(std::string_view pattern, std::string_view text);

// Each gives the result text, or the error text.
Result<std::string> find_files_tool(std::string_view query, std::optional<std::string_view> path,
                                    const std::filesystem::path& cwd, bool show_count_notes,
                                    const SearchLimits& limits);
Result<std::string> glob_tool(const std::filesystem::path& cwd, std::optional<std::string_view> path,
                              std::string_view pattern);
Result<std::string> grep_tool(std::string_view pattern, std::optional<std::string_view> path,
                              const std::filesystem::path& cwd, bool show_count_notes,
                              const SearchLimits& limits);

bool looks_like_regex_error(std::string_view stderr_bytes);
std::string git_failure_text(std::string_view tool, std::string_view stderr_bytes);

// The tools panel's search in files: plain git grep, run to its end.
Result<platform::Output> build_git_grep_args(const std::filesystem::path& folder, std::string_view pattern,
                                             bool match_case, bool regex, std::string_view mode);

}  // namespace drav::relay
