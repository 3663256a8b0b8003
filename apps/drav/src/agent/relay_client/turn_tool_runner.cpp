#include "agent/relay_client/turn_tool_runner.h"

#include <mutex>

namespace drav::relay {
namespace {
std::mutex& tools_mu() {
  static std::mutex m;
  return m;
}
ToolDispatcher& tools_store() {
  static ToolDispatcher t;
  return t;
}
}  // namespace

void set_default_turn_tools(ToolDispatcher tools) {
  std::lock_guard g(tools_mu());
  tools_store() = std::move(tools);
}

ToolDispatcher default_turn_tools() {
  std::lock_guard g(tools_mu());
  return tools_store();
}

TurnToolRunner::TurnToolRunner(std::shared_ptr<JournalCell> j, agent::EventSender e, agent::SharedFlag c)
    : journal(std::move(j)), events(std::move(e)), cancel(std::move(c)), tools(default_turn_tools()) {}

ToolResult turn_tool_runner(TurnToolRunner& runner, const ToolRequest& request, ToolContext& context) {
  auto& rec = *runner.record;
  // A new model step starts when the first call of the last assistant message changes.
  std::optional<std::string> key;
  if (!context.last_calls.empty()) key = context.last_calls.front().call_id;
  if (key != rec.step_key) {
    flush_spawned_agents(runner);
    rec.previous_step_key = rec.step_key;
    rec.step_key = key;
  }
  rec.step_calls[request.id] = request.name;
  rec.ran_calls.insert(request.id);
  ++rec.tools_run;
  ToolResult result;
  auto it = runner.tools.find(request.name);
  if (it == runner.tools.end()) {
    result.outcome = ToolOutcome::Failed;
    result.content = "unknown tool: " + request.name;
  } else {
    result = it->second(request, context);
  }
  result.id = request.id;
  if (result.outcome == ToolOutcome::Failed) ++rec.tools_failed;
  if (result.outcome == ToolOutcome::Denied) ++rec.tools_denied;
  return result;
}

ApprovalAnswer turn_tool_approve(TurnToolRunner&, const ApprovalRequest& request) {
  return ApprovalAnswer{request.id, ApprovalReply::Deny, {}};
}

client::AskReply turn_tool_ask(TurnToolRunner& runner, const AskRequest& request) {
  runner.record->asked_questions.insert(request.id);
  ++runner.record->questions_asked;
  agent::event::QuestionAsked q;
  if (!request.questions.empty()) {
    q.question = request.questions.front().question;
    for (const auto& o : request.questions.front().options) q.options.push_back(o.label);
  }
  auto [tx, rx] = core::make_channel<std::string>(1);
  q.reply = std::move(tx);
  client::AskReply reply;
  reply.id = request.id;
  // Refused, the event comes back and is dropped with its reply sender, so the wait below ends at once.
  (void)runner.events.send(agent::AgentEvent(std::move(q)));
  while (true) {
    if (agent::flag_set(runner.cancel)) break;
    auto got = rx.recv_timeout(runner.ask_poll);
    if (got) {
      reply.answers.push_back(AskAnswer{"q", {std::move(*got)}, std::nullopt});
      return reply;
    }
    if (got.error() == core::RecvTimeoutError::Disconnected) break;
  }
  reply.dismissed = true;
  return reply;
}

void flush_spawned_agents(TurnToolRunner& runner) {
  auto& rec = *runner.record;
  // With the pane gone there is nobody to show the count to.
  if (rec.spawned != 0) (void)runner.events.send(agent::AgentEvent(agent::event::AgentsSpawned{rec.spawned}));
  rec.step_key.reset();
  rec.previous_step_key.reset();
  rec.step_calls.clear();
  rec.spawned = 0;
  rec.step_flag = false;
}

}  // namespace drav::relay
