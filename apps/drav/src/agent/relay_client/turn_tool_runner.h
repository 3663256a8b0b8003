#pragma once
// The tool runner of a relay-driven turn: runs tool requests, answers approval requests and
// asks the user the relay's questions. Tools are looked up by name in a dispatcher.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "agent/agent_event.h"
#include "agent/relay_client/client_frame.h"
#include "agent/relay_client/requests.h"
#include "agent/relay_client/session_journal.h"
#include "agent/turn_cells.h"

namespace drav::relay {

class TurnChannel;

// The conversation's journal for one turn, shared by the loop, the frame handling and the
// runner on the turn's worker thread.
struct JournalCell {
  template <class... A>
  explicit JournalCell(A&&... args) : journal(std::forward<A>(args)...) {}
  SessionJournal journal;
  bool mirroring = false;
};

// What the runner keeps that the frame handling and the turn summary read.
struct RunnerRecord {
  std::set<std::string> ran_calls;
  std::set<std::string> asked_questions;
  // Per model step.
  std::optional<std::string> step_key;
  std::optional<std::string> previous_step_key;
  std::map<std::string, std::string> step_calls;
  std::uint32_t spawned = 0;
  bool step_flag = false;
  // For the turn summary.
  std::uint32_t tools_run = 0;
  std::uint32_t tools_failed = 0;
  std::uint32_t tools_denied = 0;
  std::uint32_t questions_asked = 0;
};

struct ToolContext {
  TurnChannel* channel = nullptr;  // for tool_progress and approval frames
  std::string request_id;
  std::string last_text;
  std::vector<LoggedToolCall> last_calls;
};

using ToolHandler = std::function<ToolResult(const ToolRequest&, ToolContext&)>;
using ToolDispatcher = std::map<std::string, ToolHandler>;

// The tools new runners start with (tests and test tools fill it).
void set_default_turn_tools(ToolDispatcher tools);
ToolDispatcher default_turn_tools();

struct TurnToolRunner {
  TurnToolRunner(std::shared_ptr<JournalCell> journal, agent::EventSender events, agent::SharedFlag cancel);
  std::shared_ptr<JournalCell> journal;
  agent::EventSender events;
  agent::SharedFlag cancel;
  std::shared_ptr<RunnerRecord> record = std::make_shared<RunnerRecord>();
  ToolDispatcher tools;
  std::chrono::milliseconds ask_poll{100};
};

// Runs the named tool; a tool the dispatcher does not know answers failed.
ToolResult turn_tool_runner(TurnToolRunner& runner, const ToolRequest& request, ToolContext& context);
// Every approval request of the relay is denied at once.
ApprovalAnswer turn_tool_approve(TurnToolRunner& runner, const ApprovalRequest& request);
// Asks the user the first question and waits for the answer in steps of ask_poll.
client::AskReply turn_tool_ask(TurnToolRunner& runner, const AskRequest& request);
// Reports agents started in the current model step and clears the step's state.
void flush_spawned_agents(TurnToolRunner& runner);

}  // namespace drav::relay
