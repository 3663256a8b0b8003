/*
 * Implements the event type a turn's worker sends to its pane: copying and moving, the kind's
 * name, the test for the end of a turn, the usage figures and the posting itself. The name lookup
 * relies on the order of the variant's type list.
 */
#include "agent/harness/agent_event.h"

#include <array>
#include <type_traits>

namespace drav::agent {

// The moves are declared noexcept, so an exception from a kind's move would end the program; this
// stops such a kind at compile time.
static_assert(std::is_nothrow_move_constructible_v<AgentEvent::variant> &&
              std::is_nothrow_move_assignable_v<AgentEvent::variant>);
AgentEvent::AgentEvent(const AgentEvent&) = default;
AgentEvent::AgentEvent(AgentEvent&&) noexcept = default;
AgentEvent& AgentEvent::operator=(const AgentEvent&) = default;
AgentEvent& AgentEvent::operator=(AgentEvent&&) noexcept = default;
AgentEvent::~AgentEvent() = default;

std::string_view AgentEvent::name() const {
  // Indexed by the variant's position, so the order must follow its type list. A swapped pair
  // still compiles, and a missing name leaves the last entry empty.
  static constexpr std::array<std::string_view, std::variant_size_v<AgentEvent::variant>> kNames = {
      "RouterPicked",     "ModelServed",      "BillingSubject",   "AnswerText",      "ReasoningText",
      "ToolStarted",      "SkillUsed",        "ToolOutput",       "ToolFinished",    "SteerTaken",
      "ApprovalAsked",    "QuestionAsked",    "SpawnRequested",   "WorkerStarted",   "AgentsSpawned",
      "WorkerPaneOpened", "AlwaysAllowed",    "DiffShown",        "PlanWritten",     "PlanModeChanged",
      "TokenRatio",       "TasksChanged",     "PdfCreated",       "ToolCard",        "AudioCreated",
      "HistoryReplaced",  "MemoriesRecalled", "MemoriesSaved",    "PreviewPage",     "TurnCompleted",
      "TurnStopped",      "SignInNeeded",     "CreditsExhausted", "RateLimited",     "RelayNotice",
      "SessionEventUpdate", "TurnFailed",     "ContextOverflow",  "Compacted",       "ToolsSize",
      "TasksCompleted",   "SecretsMasked",    "Orchestration",
  };
  return kNames[index()];
}

// A new kind counts as not ending the turn until it is listed here.
bool AgentEvent::ends_turn() const {
  return std::visit(
      [](const auto& u) {
        using T = std::decay_t<decltype(u)>;
        return std::is_same_v<T, event::TurnCompleted> || std::is_same_v<T, event::TurnStopped> ||
               std::is_same_v<T, event::SignInNeeded> || std::is_same_v<T, event::CreditsExhausted> ||
               std::is_same_v<T, event::RateLimited> || std::is_same_v<T, event::TurnFailed> ||
               std::is_same_v<T, event::ContextOverflow>;
      },
      static_cast<const variant&>(*this));
}

UsageView usage_view_of(const TurnStats& s) {
  // Counts above 32 bits stop at the maximum instead of wrapping: 5000000000 becomes 4294967295.
  auto u32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, UINT32_MAX)); };
  UsageView u;
  u.prompt_tokens = u32(s.input_tokens);
  u.completion_tokens = u32(s.output_tokens);
  u.cached_tokens = u32(s.cached_input_tokens);
  u.legs = s.legs;
  u.route_reason = s.route_text;
  u.tool_calls = s.tools_run;
  u.model = s.model_label;
  u.files_changed = s.files_changed;
  u.diff_adds = s.diff_adds;
  u.diff_dels = s.diff_dels;
  u.commands_executed = s.commands_executed;
  u.time_to_first_token_ms = s.first_output_ms;
  u.total_ms = s.total_ms;
  u.budget_capped = s.budget_capped;
  u.ended_at_epoch = s.ended_at_s;
  return u;
}

// Sends through a temporary copy of the const sender and drops the result, so the caller does not
// learn whether the event was taken.
void post_event(const EventSender& sender, AgentEvent e) { (void)EventSender(sender).send(std::move(e)); }

}  // namespace drav::agent
