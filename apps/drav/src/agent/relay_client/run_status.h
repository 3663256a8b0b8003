#pragma once
// The one-line status of an agent run for the pane's title bar and status lines.
#include <optional>
#include <string>
#include <variant>

namespace drav::relay {

enum class RunState { Running, IdleDone, Failed, Detached };

namespace stop {
struct Completed {};
struct StartRefused { std::string text; };
struct Error { std::string text; };
struct DeadlineExceeded {};
struct Cancelled {};
struct Other { std::string text; };
}  // namespace stop
using StopReason = std::variant<stop::Completed, stop::StartRefused, stop::Error, stop::DeadlineExceeded,
                                stop::Cancelled, stop::Other>;

struct RunSummary {
  RunState run_state = RunState::Running;
  std::optional<StopReason> stop_reason;
};

// "completed", "error: {text}", …: the harness's stop-reason word (first line, 160 characters).
std::string job_outcome_word(const StopReason& reason);
std::optional<std::string> job_exit_text(const RunSummary& summary);
std::string job_status_text(const RunSummary& summary);

}  // namespace drav::relay
