#pragma once
// What a relay turn's worker tells its pane's poll, one update at a time, in the order the
// turn produces them.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "agent/convo/chat_item.h"
#include "agent/harness/pane_request.h"
#include "agent/relay_client/wire/requests.h"
#include "agent/relay_client/wire/records/todo_goal.h"
#include "agent/relay_client/wire/records/word_sets.h"
#include "agent/relay_client/wire/session_event.h"
#include "agent/relay_client/wire/status_frame.h"
#include "agent/relay_client/wire/wire_msg.h"
#include "drav/core/channel.h"

namespace drav::relay {
struct EditPreview;
}  // namespace drav::relay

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
  std::uint32_t files_changed = 0;
  std::uint32_t commands_executed = 0;
  std::uint32_t diff_adds = 0;
  std::uint32_t diff_dels = 0;
  bool budget_capped = false;  // the tool-call budget ended the turn
  bool synthesis_seen = false;
  std::string model_label = {};
  std::string route_text = {};
  bool operator==(const TurnStats&) const = default;
};

// The usage record an answer keeps of its turn's figures.
UsageView usage_view_of(const TurnStats& s);

namespace event {
struct SessionEventUpdate { relay::SessionEvent event = {}; };
struct RouterPicked { std::string model = {}; };
struct ModelServed { std::string model = {}; };
struct BillingSubject { relay::BillingSubject subject = relay::BillingSubject::Metered; };
struct AnswerText { std::string text = {}; };
struct ReasoningText { std::string text = {}; };
struct ToolStarted { std::string title = {}; std::string detail = {}; };
struct SkillUsed { std::string name = {}; };
struct ToolOutput { std::string text = {}; };
struct ToolFinished {
  relay::ToolOutcome outcome = relay::ToolOutcome::Ok;
  std::optional<chat::JobWatch> job = {};  // a background job's start: its end shows on the card
};
struct SteerTaken { std::string text = {}; };
// A dropped reply channel counts as a denial.
struct ApprovalAsked {
  std::string action = {};
  std::uint8_t kind = 0;  // command, background, edit, connector, secret, danger, outside
  core::Sender<relay::ApprovalReply> reply = {};
  std::shared_ptr<const std::string> detail = {};
  std::shared_ptr<const relay::EditPreview> preview = {};  // a write's or patch's diff
  // An MCP call to a server of the user's list, not a connector: the host its request goes to,
  // empty for a program on this computer.
  std::optional<std::string> mcp_server = {};
};
struct QuestionAsked {
  std::string question = {};
  std::vector<std::string> options = {};
  core::Sender<std::string> reply = {};  // capacity 1; dropping it dismisses the question
};
// The start-workers card: accepting sends the workers as the person left them, refusing
// sends none; a dropped reply counts as a refusal.
struct SpawnRequest {
  std::string detail = {};
  std::vector<relay::ProposedWorker> workers = {};
  core::Sender<std::optional<std::vector<relay::ProposedWorker>>> reply = {};
};
struct SpawnRequested { SpawnRequest request = {}; };
struct WorkerSettings {
  std::string model = {};
  std::uint8_t harness = 0;
};
struct WorkerStarted {
  std::string name = {};
  std::string task = {};  // the task, or the command when it has none
  WorkerSettings settings = {};
  std::uint64_t pane_id = 0;
};
// A pane tool's request for the window's pane host; the host answers on its sender.
struct Orchestration { PaneRequest request = {}; };
struct AgentsSpawned { std::uint32_t count = 0; };
struct WorkerPane {
  std::uint64_t pane_id = 0;
  std::string name = {};
};
struct WorkerPaneOpened { WorkerPane pane = {}; };
struct AlwaysAllowed { std::uint8_t kind = 0; };
struct DiffShown { chat::Diff diff = {}; };
struct PlanWritten { std::string title = {}; std::string markdown = {}; bool proposed = false; };
struct PlanModeChanged { bool on = false; };
struct TokenRatio { float ratio = 0; };
struct TasksChanged { std::vector<relay::TodoItem> items = {}; };
struct PdfCreated { chat::Pdf pdf = {}; };
struct ToolCard { std::string text = {}; };
struct AudioCreated { chat::Audio audio = {}; };
struct HistoryReplaced { std::vector<relay::stored::WireMsg> messages = {}; };
struct MemoriesRecalled { std::vector<relay::RecalledMemory> items = {}; };
struct MemoriesSaved { std::uint32_t count = 0; };
struct PreviewPage {
  std::string url = {};
  std::optional<std::string> label = {};
  bool refresh_only = false;
  std::shared_ptr<std::atomic<bool>> closed = {};
};
struct TurnCompleted { TurnStats stats = {}; };
struct TurnStopped {};
struct SignInNeeded { std::string text = {}; };
struct CreditsExhausted { std::string text = {}; };
struct RateLimited { std::string text = {}; };
struct RelayNotice { std::string text = {}; };
struct TurnFailed { std::string text = {}; };
struct ContextOverflow { std::string text = {}; };
struct Compacted { std::uint32_t rows = 0; std::uint64_t saved_tokens = 0; };
struct ToolsSize { std::uint64_t chars = 0; };
struct CompletedTask {
  std::string name = {};
  std::uint32_t position = 0;
  std::uint32_t total = 0;
};
struct TasksCompleted { std::vector<CompletedTask> tasks = {}; };
// The tool runner's note that it masked secret-looking values in a result; shown as a notice.
struct SecretsMasked { std::string text = {}; };
}  // namespace event

// The tool runner's names for these: ToolCardStart = ToolStarted, ToolCardEnd = ToolFinished,
// ApprovalPrompt = ApprovalAsked, Question = QuestionAsked, AgentsStarted = AgentsSpawned,
// AutoApproveOn = AlwaysAllowed, ConnectorCard = ToolCard, SpawnApprovalPrompt = SpawnRequested.
struct AgentEvent
    : std::variant<event::RouterPicked, event::ModelServed, event::BillingSubject, event::AnswerText,
                   event::ReasoningText, event::ToolStarted, event::SkillUsed, event::ToolOutput,
                   event::ToolFinished, event::SteerTaken, event::ApprovalAsked, event::QuestionAsked,
                   event::SpawnRequested, event::WorkerStarted, event::AgentsSpawned, event::WorkerPaneOpened,
                   event::AlwaysAllowed, event::DiffShown, event::PlanWritten, event::PlanModeChanged,
                   event::TokenRatio, event::TasksChanged, event::PdfCreated, event::ToolCard,
                   event::AudioCreated, event::HistoryReplaced, event::MemoriesRecalled, event::MemoriesSaved,
                   event::PreviewPage, event::TurnCompleted, event::TurnStopped, event::SignInNeeded,
                   event::CreditsExhausted, event::RateLimited, event::RelayNotice, event::SessionEventUpdate,
                   event::TurnFailed, event::ContextOverflow, event::Compacted, event::ToolsSize,
                   event::TasksCompleted, event::SecretsMasked, event::Orchestration> {
  using variant::variant;
  // Out of line: with forty-odd kinds, the variant's copy, move and destroy code is slow to
  // compile, and every file that reads this header would otherwise build it again.
  AgentEvent(const AgentEvent&);
  AgentEvent(AgentEvent&&) noexcept;
  AgentEvent& operator=(const AgentEvent&);
  AgentEvent& operator=(AgentEvent&&) noexcept;
  ~AgentEvent();
  // The kind's name ("AnswerText").
  std::string_view name() const;
  // The kinds that end a turn; Compacted is not one of them.
  bool ends_turn() const;
};

using EventSender = core::Sender<AgentEvent>;
using EventReceiver = core::Receiver<AgentEvent>;

// Posts where the listener may be gone already: a closed receiver is no failure of the sender.
// Out of line: its sender's queue code would otherwise be instantiated in every file that reads
// this header.
void post_event(const EventSender& sender, AgentEvent e);

}  // namespace drav::agent
