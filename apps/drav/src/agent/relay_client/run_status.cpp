/*
 * Words the state of an agent run by converting the relay's stop reason into the harness's type
 * and letting the harness phrase it. job_status_text asks job_exit_text for a problem text first
 * and wraps any it gets as FAILED (...); without one it falls back to the run state's own name.
 */
#include "agent/relay_client/run_status.h"

#include <string_view>

#include "agent/harness/flags.h"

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

std::string job_outcome_word(const StopReason& reason) {
  const JobStopReason same = std::visit(
      [](const auto& r) -> JobStopReason {
        using T = std::decay_t<decltype(r)>;
        // The final else takes whatever is left, here stop::Other. A new alternative with a text
        // member would land there silently, while one without text would fail to compile.
        if constexpr (std::is_same_v<T, stop::Completed>) return job_stop::Completed{};
        else if constexpr (std::is_same_v<T, stop::StartRefused>) return job_stop::StartRefused{r.text};
        else if constexpr (std::is_same_v<T, stop::Error>) return job_stop::Failed{r.text};
        else if constexpr (std::is_same_v<T, stop::DeadlineExceeded>) return job_stop::DeadlineExceeded{};
        else if constexpr (std::is_same_v<T, stop::Cancelled>) return job_stop::Cancelled{};
        else return job_stop::Unrecognised{r.text};
      },
      reason);
  return job_outcome_word(same);
}

std::optional<std::string> job_exit_text(const RunSummary& summary) {
  switch (summary.run_state) {
    case RunState::Running: return std::nullopt;
    case RunState::Failed:
      if (!summary.stop_reason) return "failed";
      return job_outcome_word(*summary.stop_reason);
    case RunState::IdleDone:
    case RunState::Detached:
      // A missing reason and Completed both count as a normal end, so IdleDone reads "IDLE
      // (done)", but IdleDone with Cancelled reads as FAILED.
      if (!summary.stop_reason || std::holds_alternative<stop::Completed>(*summary.stop_reason)) return std::nullopt;
      return job_outcome_word(*summary.stop_reason);
  }
  return std::nullopt;
}

std::string job_status_text(const RunSummary& summary) {
  if (auto exit = job_exit_text(summary)) return "FAILED (" + *exit + ")";
  return state_name(summary.run_state);
}

}  // namespace drav::relay
