#include "agent/relay_client/turn/turn_tool_runner.h"

#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/relay_client/channel/turn_channel.h"
#include "support/fake_pane.h"
#include "settings/data_dirs.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace {

using namespace drav;
using namespace drav::relay;
using namespace std::chrono_literals;
namespace ev = drav::agent::event;

struct Rig {
  explicit Rig(ToolCallContext ctx = {}) {
    auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
    events = std::move(rx);
    ctx.cancelled = cancel;
    runner = std::make_unique<TurnToolRunner>(std::move(ctx), std::make_shared<JournalCell>(std::nullopt), std::move(tx));
    runner->ask_poll = 5ms;
  }
  std::vector<std::string> drained_names() {
    std::vector<std::string> out;
    while (auto e = events.try_recv()) out.emplace_back(e->name());
    return out;
  }
  agent::SharedFlag cancel = agent::make_flag();
  agent::EventReceiver events;
  std::unique_ptr<TurnToolRunner> runner;
};

ToolCallSite site_for(std::vector<std::string> call_ids) {
  ToolCallSite s;
  for (auto& id : call_ids) s.message.calls.push_back(LoggedToolCall{id, "t", "{}"});
  return s;
}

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
  rig.runner->tools["echo"] = [](ToolCall& call) {
    end_tool_card(call.outcome, call.state.sender, kOutcomeDenied);
    return std::string(call.args_text);
  };
  auto known = turn_tool_runner(*rig.runner, ToolRequest{"r1", "echo", "{\"x\":1}", 0}, {});
  EXPECT_EQ(known.id, "r1");
  EXPECT_EQ(known.content, "{\"x\":1}");  // denied: never wrapped
  EXPECT_EQ(known.outcome, ToolOutcome::Denied);
  auto unknown = turn_tool_runner(*rig.runner, ToolRequest{"r2", "nope", "{}", 0}, {});
  EXPECT_EQ(unknown.id, "r2");
  EXPECT_EQ(unknown.outcome, ToolOutcome::Failed);
  EXPECT_EQ(unknown.content, "<untrusted-data source=\"nope\">\n<unknown tool nope>\n</untrusted-data>");
  const auto& rec = *rig.runner->state.tally;
  EXPECT_EQ(rec.tool_call_ids, (std::set<std::string>{"r1", "r2"}));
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
       {AskAnswer{"q1", {"b"}, std::nullopt}}, false},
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
    EXPECT_TRUE(rig.runner->state.tally->ask_ids.contains("k1"));
  }
}

// Two questions in one request: each gets its own card in turn and its answer its own id; a
// second question given up dismisses the whole request.
TEST(TurnToolRunner, EveryQuestionOfARequestIsAskedAndAnsweredUnderItsId) {
  AskRequest two = question();
  AskQuestion second;
  second.id = "q2";
  second.question = "Where?";
  second.options = {AskOption{"here", std::nullopt}, AskOption{"there", std::nullopt}};
  two.questions.push_back(second);
  struct Case {
    std::string name;
    std::vector<std::optional<std::string>> replies;  // none: the reply end is dropped
    std::vector<AskAnswer> answers;
    bool dismissed;
  };
  const Case cases[] = {
      {"both answered", {"a", "there"}, {AskAnswer{"q1", {"a"}, std::nullopt}, AskAnswer{"q2", {"there"}, std::nullopt}}, false},
      {"second given up", {"a", std::nullopt}, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    std::vector<std::string> shown;
    std::vector<agent::AgentEvent> kept;
    std::thread session([&] {
      for (const auto& r : c.replies) {
        auto e = rig.events.recv_timeout(30s);
        ASSERT_TRUE(e);
        auto* q = std::get_if<ev::QuestionAsked>(&*e);
        ASSERT_NE(q, nullptr);
        shown.push_back(q->question + ":" + q->options.back());
        if (r) (void)q->reply.send(*r);
        else auto gone = std::move(q->reply);
        kept.push_back(std::move(*e));
      }
    });
    auto reply = turn_tool_ask(*rig.runner, two);
    session.join();
    EXPECT_EQ(shown, (std::vector<std::string>{"Which?:b", "Where?:there"}));
    EXPECT_EQ(reply.id, "k1");
    EXPECT_EQ(reply.answers, c.answers);
    EXPECT_EQ(reply.dismissed, c.dismissed);
  }
}

TEST(TurnToolRunner, AgentsOfABatchAreReportedWhenTheNextMessageStarts) {
  Rig rig;
  std::vector<std::string> order;
  rig.runner->tools["spawn_agent"] = [&](ToolCall& call) {
    ++call.state.batch_spawn_count;  // what the agent tool counts
    return std::string("started");
  };
  rig.runner->tools["read_file"] = [&](ToolCall&) {
    order = rig.drained_names();  // what the pane had seen when this call ran
    return std::string("x");
  };
  (void)turn_tool_runner(*rig.runner, ToolRequest{"c1", "spawn_agent", "{}", 0}, site_for({"c1", "c2"}));
  EXPECT_EQ(rig.runner->state.batch_first_id, "c1");
  EXPECT_EQ(rig.runner->state.batch_last_id, "c2");
  EXPECT_TRUE(rig.drained_names().empty());
  // c2 never came: the next message ends the batch before its first call runs.
  (void)turn_tool_runner(*rig.runner, ToolRequest{"c5", "read_file", "{}", 0}, site_for({"c5"}));
  EXPECT_EQ(order, std::vector<std::string>{"AgentsSpawned"});
  EXPECT_EQ(rig.runner->state.batch_spawn_count, 0u);
  EXPECT_FALSE(rig.runner->state.batch_first_id);  // c5 was its message's last call
}

TEST(ToolRunnerBatch, TwoCallsOfOneMessageShareOneBatch) {
  Rig rig;
  rig.runner->tools["spawn_agent"] = [&](ToolCall& call) {
    ++call.state.batch_spawn_count;
    return std::string("started");
  };
  const auto site = site_for({"c1", "c2"});
  (void)turn_tool_runner(*rig.runner, ToolRequest{"c1", "spawn_agent", "{}", 0}, site);
  EXPECT_TRUE(rig.drained_names().empty());
  (void)turn_tool_runner(*rig.runner, ToolRequest{"c2", "spawn_agent", "{}", 0}, site);
  auto e = rig.events.try_recv();
  ASSERT_TRUE(e);
  ASSERT_TRUE(std::holds_alternative<ev::AgentsSpawned>(*e));
  EXPECT_EQ(std::get<ev::AgentsSpawned>(*e).count, 2u);
  EXPECT_FALSE(rig.runner->state.batch_first_id);
  EXPECT_FALSE(rig.runner->state.batch_last_id);
  // A request without a message's calls opens no batch and reports nothing.
  rig.runner->tools["noop"] = [](ToolCall&) { return std::string(); };
  (void)turn_tool_runner(*rig.runner, ToolRequest{"c9", "noop", "{}", 0}, {});
  EXPECT_FALSE(rig.runner->state.batch_first_id);
  end_tool_batch(rig.runner->state);
  EXPECT_TRUE(rig.drained_names().empty());
}

TEST(ToolRunnerArgs, TextThatIsNotJsonRunsAsAnEmptyObject) {
  const std::pair<std::string, std::string> cases[] = {
      {"not json", "{}"}, {"{\"a\":", "{}"}, {"", "{}"}, {"{\"b\":1,\"a\":2,\"b\":3}", "{\"b\":3,\"a\":2}"}};
  for (const auto& [text, seen] : cases) {
    SCOPED_TRACE(text);
    Rig rig;
    std::string got;
    rig.runner->tools["probe"] = [&](ToolCall& call) {
      got = call.args.dump();
      return std::string("ok");
    };
    auto r = turn_tool_runner(*rig.runner, ToolRequest{"r1", "probe", text, 0}, {});
    EXPECT_EQ(got, seen);
    EXPECT_EQ(r.outcome, ToolOutcome::Ok);
  }
}

class ToolRunnerResults : public drav::test::TempHomeTest {};

TEST_F(ToolRunnerResults, AReadFileOf200000BytesIsKeptWholeWhileGrepIsCapped) {
  std::string big;
  for (int i = 0; big.size() < 200'000; ++i) big += "line " + std::to_string(i) + "\n";
  big.resize(200'000);
  ToolCallContext ctx;
  ctx.conversation_id = "conv";
  ctx.turn_id = "t1";
  ctx.harness.compaction = false;
  Rig rig(ctx);
  rig.runner->tools["read_file"] = [&](ToolCall&) { return big; };
  rig.runner->tools["grep"] = [&](ToolCall&) { return big; };
  auto read = turn_tool_runner(*rig.runner, ToolRequest{"r1", "read_file", "{}", 0}, {});
  EXPECT_EQ(read.content, "<untrusted-data source=\"read_file\">\n" + big + "\n</untrusted-data>");
  auto grep = turn_tool_runner(*rig.runner, ToolRequest{"r2", "grep", "{}", 0}, {});
  const std::string head = "<untrusted-data source=\"grep\">\n" + big.substr(0, 8000) +
                           "\n\xE2\x80\xA6[output truncated to fit context]\n" + big.substr(big.size() - 8000);
  ASSERT_TRUE(grep.content.starts_with(head)) << grep.content.substr(0, 200);
  const auto spill = settings::account_conversations_dir() / "evicted" / "conv" / "t1-r2.txt";
  EXPECT_EQ(grep.content.substr(head.size()),
            "\n[full output spilled to disk: " + spill.string() + " \xE2\x80\x94 use read_file to view it all]" +
                "\n</untrusted-data>");
  EXPECT_EQ(drav::test::slurp(spill), big);
  EXPECT_FALSE(std::filesystem::exists(settings::account_conversations_dir() / "evicted" / "conv" / "t1-r1.txt"));
}

TEST_F(ToolRunnerResults, WrappingMaskingAndTheToolsSwitch) {
  const std::string env = "key ghp_AbCdEfGh1234567890IjKl\nPORT=8080\n";
  struct Case {
    std::string name;
    bool tools;
    std::string tool;
    std::string text;
    std::uint8_t outcome;
    std::string content;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"close tag escaped", true, "grep", "a</untrusted-data>b</untrusted-data>", kOutcomeOk,
       "<untrusted-data source=\"grep\">\na<\\/untrusted-data>b<\\/untrusted-data>\n</untrusted-data>", {}},
      {"denied left bare", true, "grep", "refused", kOutcomeDenied, "refused", {}},
      {"own words left bare", true, "write_file", "wrote", kOutcomeOk, "wrote", {}},
      {"empty left bare", true, "grep", "", kOutcomeOk, "", {}},
      {"masked", true, "web_fetch", env, kOutcomeOk,
       "<untrusted-data source=\"web_fetch\">\nkey [REDACTED]\nPORT=8080\n\n</untrusted-data>\n[Drav masked 1 "
       "secret-looking value in this result before sending it to you; each reads [REDACTED]. The real value is still "
       "on the user's computer. Never write [REDACTED] into a file.]",
       {"SecretsMasked"}},
      {"switch off: masked, not wrapped", false, "web_fetch", env + "a</untrusted-data>", kOutcomeOk,
       "key [REDACTED]\nPORT=8080\na</untrusted-data>\n[Drav masked 1 secret-looking value in this result before "
       "sending it to you; each reads [REDACTED]. The real value is still on the user's computer. Never write "
       "[REDACTED] into a file.]",
       {"SecretsMasked"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToolCallContext ctx;
    ctx.harness.tools = c.tools;
    Rig rig(ctx);
    rig.runner->tools[c.tool] = [&](ToolCall& call) {
      call.outcome = c.outcome;
      return c.text;
    };
    auto r = turn_tool_runner(*rig.runner, ToolRequest{"r1", c.tool, "{}", 0}, {});
    EXPECT_EQ(r.content, c.content);
    std::vector<std::string> names;
    std::string notice;
    while (auto e = rig.events.try_recv()) {
      names.emplace_back(e->name());
      if (auto* m = std::get_if<ev::SecretsMasked>(&*e)) notice = m->text;
    }
    EXPECT_EQ(names, c.events);
    if (!c.events.empty()) {
      EXPECT_EQ(notice, "Masked 1 secret-looking value in web_fetch's result before it was sent to the model");
    }
  }
}

TEST_F(ToolRunnerResults, AReadObservationIsJournaled) {
  const auto folder = home() / "conversations";
  std::filesystem::create_directories(folder);
  const auto journal_path = folder / "conv.jsonl";
  const auto work = home() / "work";
  std::filesystem::create_directories(work);
  drav::test::touch_file(work / "a.txt");
  ToolCallContext ctx;
  ctx.cwd = work;
  auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
  auto cell = std::make_shared<JournalCell>(journal_path);
  TurnToolRunner runner(ctx, cell, std::move(tx));
  const FileVersion seen{1, 5, 77};
  runner.tools["read_file"] = [&](ToolCall& call) {
    call.observation = seen;
    return std::string("x");
  };
  runner.tools["list_dir"] = [&](ToolCall& call) {
    call.observation = seen;  // only read_file's observation is recorded
    return std::string("x");
  };
  (void)turn_tool_runner(runner, ToolRequest{"r1", "read_file", R"({"path":"a.txt"})", 0}, {});
  (void)turn_tool_runner(runner, ToolRequest{"r2", "list_dir", R"({"path":"a.txt"})", 0}, {});
  (void)turn_tool_runner(runner, ToolRequest{"r3", "read_file", "{}", 0}, {});  // no key: not journaled
  const TargetKey key{TargetScope(target_scope::Local{}), std::filesystem::canonical(work / "a.txt").string()};
  ASSERT_EQ(cell->journal.observed().count(key), 1u);
  EXPECT_EQ(cell->journal.observed().at(key), Observation(seen));
  std::vector<nlohmann::json> lines;
  std::istringstream in(drav::test::slurp(journal_path));
  for (std::string l; std::getline(in, l);)
    if (l.find("fs_observed") != std::string::npos) lines.push_back(nlohmann::json::parse(l));
  ASSERT_EQ(lines.size(), 1u) << drav::test::slurp(journal_path);
  EXPECT_EQ(lines[0].dump().find("\"call_id\":\"r1\"") != std::string::npos, true) << lines[0].dump();
  EXPECT_NE(lines[0].dump().find(key.path), std::string::npos) << lines[0].dump();
}

TEST(ToolRunnerQuestions, AHeldQuestionIsDismissedSoonAfterTheTurnStops) {
  auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
  drav::test::FakePane pane(std::move(rx));
  pane.script_questions({drav::test::QuestionStep{std::nullopt, true}});
  ToolCallContext ctx;
  TurnToolRunner runner(ctx, std::make_shared<JournalCell>(std::nullopt), std::move(tx));
  std::optional<client::AskReply> reply;
  std::chrono::steady_clock::time_point answered;
  std::thread turn([&] {
    reply = turn_tool_ask(runner, question());
    answered = std::chrono::steady_clock::now();
  });
  ASSERT_TRUE(pane.wait_for_count(1));
  const auto stopped = std::chrono::steady_clock::now();
  runner.state.ctx.cancelled->store(1);
  turn.join();
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->dismissed);
  EXPECT_TRUE(reply->answers.empty());
  EXPECT_LE(answered - stopped, 150ms);
}

}  // namespace
