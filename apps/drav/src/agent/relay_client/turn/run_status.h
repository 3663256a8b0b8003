#pragma once
// The one-line status of an agent run for the pane's title bar and status lines.
#include <optional>
#include <string>

#include "agent/harness/flags.h"

namespace drav::relay {

enum class RunState { Running, IdleDone, Failed, Detached };

// A run's stop reason is the background job's, under the names the status texts use; its word
// is `job_outcome_word`.
namespace stop {
using Completed = job_stop::Completed;
using StartRefused = job_stop::StartRefused;
using Error = job_stop::Failed;
using DeadlineExceeded = job_stop::DeadlineExceeded;
using Cancelled = job_stop::Cancelled;
using Other = job_stop::Unrecognised;
}  // namespace stop
using StopReason = JobStopReason;

struct RunSummary {
  RunState run_state = RunState::Running;
  std::optional<StopReason> stop_reason;
};

std::optional<std::string> job_exit_text(const RunSummary& summary);
std::string job_status_text(const RunSummary& summary);

}  // namespace drav::relay
