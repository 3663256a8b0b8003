#pragma once
// The tool runner of a relay-driven turn: runs tool requests through the dispatcher and
// prepares their results for the model, answers the relay's approval requests and asks the
// user the relay's questions.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "agent/harness/agent_event.h"
#include "agent/relay_client/wire/client_frame.h"
#include "agent/relay_client/wire/requests.h"
#include "agent/relay_client/tools/turn_executor.h"
#include "agent/harness/turn_cells.h"

namespace drav::relay {

// The tools new runners start with. The window fills the table with install_turn_tools;
// tests put their own tools in its place.
void set_default_turn_tools(ToolDispatcher tools);
ToolDispatcher default_turn_tools();
// Adds the product's tools (add_turn_tools) to that table, as the window does at its start.
void install_turn_tools();

// The turn loop's host of tool calls: run, approve, ask.
struct TurnToolRunner {
  TurnToolRunner(ToolCallContext ctx, std::shared_ptr<JournalCell> journal, agent::EventSender events);
  ToolRunState state;
  ToolDispatcher tools;
  std::chrono::milliseconds ask_poll{100};

  ToolResult run_tool(const ToolRequest& request, const ToolCallSite& site);
  ApprovalAnswer answer_approval(const ApprovalRequest& request);
  client::AskReply ask_user(const AskRequest& request);
};

ToolResult turn_tool_runner(TurnToolRunner& runner, const ToolRequest& request, const ToolCallSite& site);
// Every approval request of the relay is denied at once: the desktop asks its own.
ApprovalAnswer turn_tool_approve(TurnToolRunner& runner, const ApprovalRequest& request);
// Asks the user the first question and waits for the answer in steps of ask_poll.
client::AskReply turn_tool_ask(TurnToolRunner& runner, const AskRequest& request);

// Output from outside sources goes to the model as data in a wrapper it cannot close.
std::string wrap_untrusted_output(std::string_view tool, std::string text, bool on);

}  // namespace drav::relay
