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
#include "app/app.h"
#include "pane/pane.h"
#include "pane/pane_ui.h"

namespace drav::app {

using agent::PaneRequestKind;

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

// The pane's state word and last answer when it holds an agent session, else not-a-worker.
std::string agent_pane_status(const pane::Pane& pane);
// A refusal, or the text submitted to the worker as if the user had sent it.
std::string message_agent_worker(pane::Pane& pane, std::string_view text);
// The pane's session (if any) is archived and a worker agent on the task takes its place.
void start_worker_in_pane(pane::Pane& pane, const std::string& model, const std::string& task);
// A running command that is not an interactive program cannot take another command.
std::string still_running_answer(std::uint64_t pane_id, std::string_view command);

// A request taken out of an agent pane, with the id of the pane that asked.
struct CollectedPaneRequest {
  std::uint64_t from = 0;
  agent::PaneRequest request;
};
// Every agent pane's queued requests in pane-tree order; the queues are left empty.
void collect_pane_requests(Tab& tab, std::vector<CollectedPaneRequest>& out);
// Carries one request out and returns its answer (the caller sends it).
std::string answer_pane_request(App& app, const CollectedPaneRequest& request, pane::PaneUi& ui);
// All tabs' requests, collected in tab order and answered in that order.
void handle_pane_requests(App& app, pane::PaneUi& ui);

// Saved conversations the panes asked to open: in a split beside the pane, or in a tab.
void open_requested_conversations(App& app);

// Restored workers with no live pane are marked as from the previous run (with the notice in
// the orchestrator's transcript); command-line workers whose program was missing are replaced
// by a drav-agent worker on the same task.
inline constexpr std::string_view kHarnessSubstitutedNotice =
    "CLI harness failed to start (command not found) \u2014 auto-substituted with a drav-agent worker on the "
    "same task";
void keep_worker_books(App& app);

}  // namespace drav::app
