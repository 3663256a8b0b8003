#pragma once
// Answers to the pane requests of orchestrating agents: finding the target pane (workers of
// an earlier run, replaced workers) and the exact texts that go back to the model.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/agent_session.h"
#include "pane/pane.h"

namespace drav::app {

enum class PaneRequestKind : std::uint8_t { OpenPane, SendToPane, ReadPane, ListPanes, SpawnAgent, MessageAgent, ReadAgent };

inline constexpr std::size_t kMaxSubstitutionHops = 5;
inline constexpr std::size_t kPaneStatusChars = 4000;

// The id after following at most five replacements, and whether any was followed.
struct ResolvedTarget {
  std::uint64_t pane_id = 0;
  bool replaced = false;
  friend bool operator==(const ResolvedTarget&, const ResolvedTarget&) = default;
};
ResolvedTarget resolve_worker_target(const std::map<std::uint64_t, std::uint64_t>& substitutions,
                                     std::uint64_t pane_id);

// A worker record that carries neither previous-run mark.
bool is_live_worker(const agent::OrchestrationWorker& w);
// The answer when the requester's records say the target ran in an earlier run; none when a
// live record (or no record) names it.
std::optional<std::string> previous_run_answer(const std::vector<agent::OrchestrationWorker>& workers,
                                               std::uint64_t target, PaneRequestKind kind);

std::string pane_not_found_answer(PaneRequestKind kind, std::uint64_t pane_id);
std::string with_substitution_prefix(const std::string& answer);

std::string open_pane_answer(std::uint64_t pane_id, const std::optional<std::string>& command);
std::string ran_in_pane_answer(std::string_view command, std::uint64_t pane_id);
std::string sent_to_interactive_answer(std::uint64_t pane_id);
std::string spawned_worker_answer(std::uint64_t pane_id, std::string_view model);
std::string not_a_worker_answer(std::uint64_t pane_id);

// The bytes a send to pane writes to an interactive program: a paste and one carriage return.
std::string interactive_send_bytes(std::string_view text, bool bracketed);

// Why a message to a worker is not delivered, or none when it can be submitted.
std::optional<std::string> message_refusal(const pane::Pane& pane, std::string_view text);
std::string message_sent_answer(std::uint64_t pane_id);

// Trimmed; longer than 4,000 characters keeps the last 4,000 behind a marker.
std::string clip_pane_status(std::string_view text);
// The last three blocks, or the running program's screen, clipped.
std::string terminal_pane_status(const pane::Pane& pane);

}  // namespace drav::app
