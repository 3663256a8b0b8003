#pragma once
// What a relay turn's worker tells the agent session, one message at a time.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "agent/relay_client/records/todo_goal.h"
#include "agent/relay_client/records/word_sets.h"
#include "agent/relay_client/session_event.h"
#include "agent/relay_client/status_frame.h"
#include "agent/relay_client/wire_msg.h"
#include "drav/core/channel.h"

namespace drav::agent {

// The figures of a completed turn.
struct TurnStats {
  std::uint64_t first_output_ms = 0;  // 0 when nothing streamed
  std::uint64_t total_ms = 0;
  std::uint64_t ended_at_s = 0;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::uint64_t cached_input_tokens = 0;
  std::uint64_t credits_milli = 0;
  std::uint32_t legs = 1;
  std::uint32_t calls_announced = 0;
  // Kept by the tool runner.
  std::uint32_t tools_run = 0;
  std::uint32_t tools_failed = 0;
  std::uint32_t tools_denied = 0;
  std::uint32_t questions_asked = 0;
  bool synthesis_seen = false;
  std::string model_label;
  std::string route_text;
  bool operator==(const TurnStats&) const = default;
};

namespace event {
struct JournalEvent { relay::SessionEvent event; };
struct Routed { std::string model; };
struct ModelMeta { std::string model; };
struct BillingMode { relay::BillingSubject subject = relay::BillingSubject::Metered; };
struct TextDelta { std::string text; };
struct ReasoningDelta { std::string text; };
struct ToolCard { std::string title; std::string detail; };
struct CallOutcome { relay::ToolOutcome outcome = relay::ToolOutcome::Ok; };
struct SteerTaken { std::string text; };
struct QuestionAsked {
  std::string question;
  std::vector<std::string> options;
  core::Sender<std::string> reply;  // capacity 1; dropping it dismisses the question
};
struct AgentsSpawned { std::uint32_t count = 0; };
struct PlanModeChanged { bool on = false; };
struct CalibrationReported { std::uint32_t ratio_bits = 0; };
struct TodoUpdated { std::vector<relay::TodoItem> items; };
struct MessagesUpdated { std::vector<relay::stored::WireMsg> messages; };
struct MemoriesRecalled { std::vector<relay::RecalledMemory> items; };
struct MemoriesSaved { std::uint32_t count = 0; };
struct TurnSummary { TurnStats stats; };
struct TurnStopped {};
struct SignInRequired { std::string text; };
struct CreditsExhausted { std::string text; };
struct RateLimited { std::string text; };
struct TurnNotice { std::string text; };
struct TurnFailed { std::string text; };
struct ContextExceeded { std::string text; };
struct ContextCompacted { std::uint32_t rows = 0; std::uint64_t saved_tokens = 0; };
struct ToolsSizeReported { std::uint64_t chars = 0; };
// Posted by the tool runner. Its own names for the ones above: ToolCardStart = ToolCard,
// ToolCardEnd = CallOutcome, Question = QuestionAsked, AgentsStarted = AgentsSpawned; and
// ApprovalPrompt = ApprovalAsked below.
struct ApprovalAsked {
  std::string detail;
  std::uint8_t kind = 0;
  core::Sender<std::uint8_t> reply;  // capacity 1: 0 approve once, 1 always, 2 deny; dropping it denies
};
struct AutoApproveOn { std::uint8_t kind = 0; };
struct SecretsMasked { std::string text; };
struct ConnectorCard { std::string card; };  // JSON text for the running tool item
// One line of a running command's output, for the running tool card.
struct ToolOutput { std::string text; };
// A page address found in a command's output; `finished` is the job's flag when a job printed it.
struct PreviewTarget {
  std::string text;
  std::shared_ptr<std::atomic<bool>> finished;
};
}  // namespace event

struct AgentEvent
    : std::variant<event::JournalEvent, event::Routed, event::ModelMeta, event::BillingMode, event::TextDelta,
                   event::ReasoningDelta, event::ToolCard, event::CallOutcome, event::SteerTaken,
                   event::QuestionAsked, event::AgentsSpawned, event::PlanModeChanged,
                   event::CalibrationReported, event::TodoUpdated, event::MessagesUpdated,
                   event::MemoriesRecalled, event::MemoriesSaved, event::TurnSummary, event::TurnStopped,
                   event::SignInRequired, event::CreditsExhausted, event::RateLimited, event::TurnNotice,
                   event::TurnFailed, event::ContextExceeded, event::ContextCompacted,
                   event::ToolsSizeReported, event::ApprovalAsked, event::AutoApproveOn,
                   event::SecretsMasked, event::ConnectorCard, event::ToolOutput,
                   event::PreviewTarget> {
  using variant::variant;
  // The variant's name ("TextDelta").
  std::string_view name() const;
};

using EventSender = core::Sender<AgentEvent>;
using EventReceiver = core::Receiver<AgentEvent>;

}  // namespace drav::agent
