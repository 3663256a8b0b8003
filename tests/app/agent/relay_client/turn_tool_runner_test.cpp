#include "agent/relay_client/turn_tool_runner.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace drav;
using namespace drav::relay;
using namespace std::chrono_literals;
namespace ev = drav::agent::event;

struct Rig {
  Rig() {
    auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
    events = std::move(rx);
    runner = std::make_unique<TurnToolRunner>(std::make_shared<JournalCell>(std::nullopt), std::move(tx), cancel);
    runner->ask_poll = 5ms;
  }
  agent::SharedFlag cancel = agent::make_flag();
  agent::EventReceiver events;
  std::unique_ptr<TurnToolRunner> runner;
};

AskRequest question() {
  AskRequest r;
  r.id = "k1";
  AskQuestion q;
  q.id = "q1";
  q.question = "Which?";
  q.options = {AskOption{"a", std::nullopt}, AskOption{"b", std::string("second")}};
  r.questions = {q};
  return r;
}

TEST(TurnToolRunner, RunsKnownToolsAndFailsUnknownOnes) {
  Rig rig;
  rig.runner->tools["echo"] = [](const ToolRequest& r, ToolContext&) {
    ToolResult out;
    out.content = r.args;
    out.outcome = ToolOutcome::Denied;
    return out;
  };
  ToolContext ctx;
  auto known = turn_tool_runner(*rig.runner, ToolRequest{"r1", "echo", "{\"x\":1}", 0}, ctx);
  EXPECT_EQ(known.id, "r1");
  EXPECT_EQ(known.content, "{\"x\":1}");
  auto unknown = turn_tool_runner(*rig.runner, ToolRequest{"r2", "nope", "{}", 0}, ctx);
  EXPECT_EQ(unknown.id, "r2");
  EXPECT_EQ(unknown.outcome, ToolOutcome::Failed);
  const auto& rec = *rig.runner->record;
  EXPECT_EQ(rec.ran_calls, (std::set<std::string>{"r1", "r2"}));
  EXPECT_EQ(rec.tools_run, 2u);
  EXPECT_EQ(rec.tools_failed, 1u);
  EXPECT_EQ(rec.tools_denied, 1u);
}

TEST(TurnToolRunner, ApprovalsAreDeniedAtOnce) {
  Rig rig;
  ApprovalRequest req;
  req.id = "a1";
  req.workers = {ProposedWorker{}};
  auto answer = turn_tool_approve(*rig.runner, req);
  EXPECT_EQ(answer, (ApprovalAnswer{"a1", ApprovalReply::Deny, {}}));
  EXPECT_FALSE(rig.events.try_recv());
}

TEST(TurnToolRunner, QuestionsWaitForTheSession) {
  struct Case {
    std::string name;
    std::function<void(ev::QuestionAsked&, Rig&)> session;
    std::vector<AskAnswer> answers;
    bool dismissed;
  };
  const Case cases[] = {
      {"answered", [](ev::QuestionAsked& q, Rig&) { (void)q.reply.send("b"); },
       {AskAnswer{"q", {"b"}, std::nullopt}}, false},
      {"reply end dropped", [](ev::QuestionAsked& q, Rig&) { auto gone = std::move(q.reply); }, {}, true},
      {"cancelled", [](ev::QuestionAsked&, Rig& rig) { rig.cancel->store(1); }, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    std::optional<agent::AgentEvent> asked;
    std::thread session([&] {
      auto e = rig.events.recv_timeout(30s);
      ASSERT_TRUE(e);
      auto* q = std::get_if<ev::QuestionAsked>(&*e);
      ASSERT_NE(q, nullptr);
      EXPECT_EQ(q->question, "Which?");
      EXPECT_EQ(q->options, (std::vector<std::string>{"a", "b"}));
      c.session(*q, rig);
      asked = std::move(*e);  // a kept reply end must not end the wait by itself
    });
    auto reply = turn_tool_ask(*rig.runner, question());
    session.join();
    EXPECT_EQ(reply.id, "k1");
    EXPECT_EQ(reply.answers, c.answers);
    EXPECT_EQ(reply.dismissed, c.dismissed);
    EXPECT_TRUE(rig.runner->record->asked_questions.contains("k1"));
  }
}

TEST(TurnToolRunner, AgentsOfAStepAreReportedWhenTheStepChanges) {
  Rig rig;
  ToolContext first;
  first.last_calls = {LoggedToolCall{"c1", "spawn_agent", "{}"}};
  (void)turn_tool_runner(*rig.runner, ToolRequest{"c1", "spawn_agent", "{}", 0}, first);
  rig.runner->record->spawned = 2;  // what the agent tool counts
  ToolContext next;
  next.last_calls = {LoggedToolCall{"c5", "read_file", "{}"}};
  (void)turn_tool_runner(*rig.runner, ToolRequest{"c5", "read_file", "{}", 0}, next);
  auto e = rig.events.try_recv();
  ASSERT_TRUE(e);
  ASSERT_TRUE(std::holds_alternative<ev::AgentsSpawned>(*e));
  EXPECT_EQ(std::get<ev::AgentsSpawned>(*e).count, 2u);
  EXPECT_EQ(rig.runner->record->spawned, 0u);
  EXPECT_EQ(rig.runner->record->step_calls.size(), 1u);
  flush_spawned_agents(*rig.runner);
  EXPECT_FALSE(rig.events.try_recv());
}

}  // namespace
