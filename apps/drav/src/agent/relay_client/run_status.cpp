#include "agent/relay_client/run_status.h"

#include <string_view>

namespace drav::relay {

namespace {

std::string first_line(std::string text) {
  const auto nl = text.find('\n');
  if (nl == std::string::npos) return text;
  text.resize(nl);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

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
  std::string word = std::visit(
      [](const auto& r) -> std::string {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, stop::Completed>) return "completed";
        else if constexpr (std::is_same_v<T, stop::StartRefused>) return "start refused: " + r.text;
        else if constexpr (std::is_same_v<T, stop::Error>) return "error: " + r.text;
        else if constexpr (std::is_same_v<T, stop::DeadlineExceeded>) return "deadline exceeded";
        else if constexpr (std::is_same_v<T, stop::Cancelled>) return "cancelled";
        else return "unknown stop reason: " + r.text;
      },
      reason);
  return first_line(std::move(word));
}

std::optional<std::string> job_exit_text(const RunSummary& summary) {
  switch (summary.run_state) {
    case RunState::Running: return std::nullopt;
    case RunState::Failed:
      if (!summary.stop_reason) return "failed";
      return job_outcome_word(*summary.stop_reason);
    case RunState::IdleDone:
    case RunState::Detached:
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
