/*
 * Turns a run's state and optional stop reason into one status line. job_status_text asks
 * job_exit_text first and falls back to the plain state name when that gives nothing.
 */
#include "agent/relay_client/turn/run_status.h"

namespace drav::relay {

namespace {

const char* state_name(RunState s) {
  switch (s) {
    case RunState::Running: return "RUNNING";
    case RunState::IdleDone: return "IDLE (done)";
    case RunState::Failed: return "FAILED";
    case RunState::Detached: return "DETACHED";
  }
  return "RUNNING";
}

}  // namespace

std::optional<std::string> job_exit_text(const RunSummary& summary) {
  switch (summary.run_state) {
    case RunState::Running: return std::nullopt;
    case RunState::Failed:
      if (!summary.stop_reason) return "failed";
      return job_outcome_word(*summary.stop_reason);
    case RunState::IdleDone:
    case RunState::Detached:
      // An idle or detached run still reads "FAILED (...)" when its job stopped for anything but
      // Completed. A Failed run without a reason becomes "FAILED (failed)".
      if (!summary.stop_reason || std::holds_alternative<job_stop::Completed>(*summary.stop_reason)) return std::nullopt;
      return job_outcome_word(*summary.stop_reason);
  }
  return std::nullopt;
}

std::string job_status_text(const RunSummary& summary) {
  if (auto exit = job_exit_text(summary)) return "FAILED (" + *exit + ")";
  return state_name(summary.run_state);
}

}  // namespace drav::relay
