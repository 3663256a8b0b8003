#pragma once
// One relay-driven turn on its worker thread: the attempt and its fallbacks, the loop that
// answers the relay frame by frame, the frame handling and the record window.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "agent/harness/agent_event.h"
#include "agent/relay_client/wire/server_frame.h"
#include "agent/relay_client/wire/session_event.h"
#include "agent/relay_client/channel/turn_channel.h"
#include "agent/relay_client/turn/turn_start.h"
#include "agent/relay_client/turn/turn_tool_runner.h"
#include "agent/harness/turn_cells.h"

namespace drav::relay {

// ---- the attempt ----

// The four time-outs every turn channel gets.
ChannelTimeouts server_turn_timeouts();
inline constexpr std::uint32_t kLowestRelayProtocol = 23;

// The given text, or the fixed capacity text.
std::string relay_capacity_message(std::optional<std::string> text = std::nullopt);

struct ServerTurnJob {
  TurnRequest request;
  agent::EventSender events;
};
// The worker's body. A fault inside the turn ends only the turn: it is caught here.
void server_turn_thread_main(ServerTurnJob job);
void run_server_turn(TurnRequest request, std::uint8_t plan_pending, agent::EventSender events);

// ---- the frame handling ----

namespace observed {
struct Rows {
  std::uint32_t at = 0;
  std::vector<WireMessage> rows;
};
struct RouteText {
  std::string text;
};
}  // namespace observed
// One item the pump hands the observer.
struct ObservedItem : std::variant<JournalRow, agent::AgentEvent, RelaySessionEvent, observed::Rows, observed::RouteText> {
  using variant::variant;
};

struct AnnouncedCall {
  std::string name;
  std::string arguments;
};

struct ServerTurnState {
  agent::EventSender events;
  std::vector<stored::WireMsg> messages;
  std::string model_label;
  std::string route_text;
  std::string conversation_id;
  std::string turn_key;
  std::optional<std::vector<std::string>> allowed_tools;
  std::chrono::steady_clock::time_point turn_started_at = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> first_output_at;
  std::optional<se::TurnCost> turn_cost;
  std::shared_ptr<JournalCell> journal;
  std::shared_ptr<TurnTally> runner_record = std::make_shared<TurnTally>();
  std::map<std::string, AnnouncedCall> announced_calls;
  std::set<std::uint32_t> final_answer_steps;
  agent::SharedFlag plan_mode;
  std::shared_ptr<agent::FinalHistoryCell> messages_cell = std::make_shared<agent::FinalHistoryCell>();
  std::size_t reported = 0;
  std::uint32_t step = 0;
  std::uint32_t calls_announced = 0;
  std::uint32_t legs = 0;
  std::uint32_t asks_ended = 0;
  bool mirroring = false;
  bool synthesis_seen = false;
  bool account_problem = false;
  bool structured_events = false;
  bool hide_answered_questions = false;
};

void on_server_frame(ServerTurnState& state, ObservedItem item);

// The notice text of a journal event, if it has one.
std::optional<std::string> journal_notice_text(const SessionEvent& e);
// The card of a call that was not refused: title and detail; none for a call without a card.
std::optional<std::pair<std::string, std::string>> tool_call_card(const std::string& tool, const json::Value* args);
// The title of a refused call's card.
std::string refusal_title(const ServerTurnState& state, const std::string& tool);

// ---- the record window ----

struct RecordWindow {
  std::vector<JournalRow> rows;
  std::optional<EndReason> previous_end;
  bool mirroring = true;
};
using LineToRow = std::function<json::ReadResult<JournalRow>(const JournalLine&)>;
// The rows the relay gets back from the journal lines read at opening.
RecordWindow turn_record_window(const std::vector<JournalLine>& lines, const LineToRow& to_row = line_to_row);

// ---- the loop ----

struct TurnFlags {
  agent::SharedFlag cancel;  // always present
  agent::SharedFlag plan_mode;
  agent::SharedFlag fast_forward;
  std::shared_ptr<agent::SteeringCell> steer;
};

struct LoopResult {
  EndReason ending;
  ChannelStats stats;
  std::uint64_t unreadable = 0;
};

using FrameObserver = std::function<void(ObservedItem)>;
// The agent events a status becomes; the router's route text and the steer accounting are the
// pump's own.
std::vector<agent::AgentEvent> status_events(Status s);

// The failed answer to a tool request that could not be read; the model sees the reason.
ToolResult unreadable_tool_result(const UnreadableToolRequest& req);

LoopResult pump_turn_channel(TurnChannel& channel, ClientFrame turn_start, TurnToolRunner& runner,
                             const TurnFlags& flags, const FrameObserver& observer);
void server_turn_loop(TurnRequest request, std::uint8_t plan_pending, agent::EventSender events,
                      TurnChannel channel);

// The ending's kind name ("completed").
std::string_view end_reason_word(const EndReason& r);

}  // namespace drav::relay
