#pragma once
// The one-line status of an agent run for the pane's title bar and status lines.
#include <optional>
#include <string>

#include "agent/harness/flags.h"

namespace drav::relay {

enum class RunState { Running, IdleDone, Failed, Detached };

struct RunSummary {
  RunState run_state = RunState::Running;
  std::optional<JobStopReason> stop_reason;  // the background job's; its word is `job_outcome_word`
};

std::optional<std::string> job_exit_text(const RunSummary& summary);
std::string job_status_text(const RunSummary& summary);

}  // namespace drav::relay
