#pragma once
// The run_command tool: the run-folder and heredoc checks, the approval decision, the local
// runner that streams a child's lines to the pane, and the result text for the model.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "agent/relay_client/tools/turn_executor.h"

namespace drav::relay {

inline constexpr std::chrono::milliseconds kDefaultRunLimit{600'000};
inline constexpr std::chrono::milliseconds kSmallestRunLimit{1'000};
inline constexpr std::chrono::milliseconds kLargestRunLimit{600'000};
inline constexpr std::chrono::seconds kHandOverAfter{120};
inline constexpr std::chrono::milliseconds kRunPoll{60};
inline constexpr std::chrono::milliseconds kClosingGrace{250};
inline constexpr std::size_t kRunLineQueue = 4'096;
inline constexpr std::size_t kRunTailRing = 65'536;
inline constexpr std::size_t kLiveLinesPerPoll = 200;

struct RunDeadline {
  std::chrono::milliseconds after{kDefaultRunLimit};
};
struct RunHandOver {
  std::string owner;
  std::chrono::milliseconds after{kHandOverAfter};
};
using RunLimit = std::variant<RunDeadline, RunHandOver>;

// The clock a run measures its limit on; tests step it.
using RunClock = std::function<std::chrono::steady_clock::time_point()>;

struct RunOutcome {
  std::string text;
  // Where the whole output went when `text` was shortened.
  std::optional<std::filesystem::path> spill_path;
  std::int32_t exit_code = -1;
  bool moved_to_job = false;
  std::uint64_t job_id = 0;
  // The last page address the output printed (local runs).
  std::optional<std::string> preview_link;
};

// The clock runs measure their limits on when their options name none; tests step it.
void set_run_clock(RunClock clock);

struct RunOptions {
  // The file the whole output streams to once it passes the shortening threshold; without
  // one only the shortened text is kept.
  std::optional<std::filesystem::path> spill_file;
  RunClock clock;
};

RunOutcome run_local_command(const std::string& command, const std::filesystem::path& folder,
                             const std::optional<RemoteTarget>& remote, const agent::SharedFlag& stop,
                             const RunLimit& limit, const agent::EventSender& sender, RunOptions options = {});

std::string tool_run_command(ToolRunState& state, std::string_view call_id, const ToolArgs& args,
                             const std::optional<std::filesystem::path>& workdir, const ToolCallSite& site,
                             std::uint8_t& outcome, bool* own_spill_note = nullptr);

// The run folder a call names (none: the turn's folder), or the refusal text.
struct WorkdirCheck {
  std::optional<std::filesystem::path> workdir;
  std::optional<std::string> refusal;
};
WorkdirCheck check_run_workdir(const ToolArgs& args, const std::filesystem::path& cwd,
                               const std::optional<RemoteTarget>& remote);

std::optional<std::string> check_heredoc_terminators(std::string_view command);
std::optional<std::uint64_t> read_timeout_ms(const ToolArgs& args);

std::string run_folder_note(const ToolCallContext& ctx, const std::optional<std::filesystem::path>& workdir);
std::filesystem::path resolve_tool_path(std::string_view path, const std::filesystem::path& base);

// Puts run_command into the routing table (and the job tools beside it).
void add_command_tools(ToolDispatcher& tools);

}  // namespace drav::relay
