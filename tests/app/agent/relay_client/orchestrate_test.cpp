#include "agent/relay_client/tools/orchestrate.h"

#include <cstdlib>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/relay_client/tools/coordination_tools.h"
#include "agent/relay_client/channel/turn_channel.h"
#include "agent/relay_client/turn/turn_tool_runner.h"
#include "support/fake_pane.h"

namespace {

using namespace drav;
using namespace drav::relay;
using agent::PaneRequestKind;
using drav::test::SeenEvent;
using Workers = std::vector<ProposedWorker>;

// A turn whose pane host and start-workers card are scripted.
struct Rig {
  explicit Rig(bool hands_off = false, bool tools = false) {
    auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
    pane = std::make_unique<drav::test::FakePane>(std::move(rx));
    auto [ftx, frx] = core::make_channel<OutboundItem>(std::nullopt);
    channel.outbound = std::move(ftx);
    frames = std::move(frx);
    ToolCallContext ctx;
    ctx.cwd = "/tmp";
    ctx.autonomous = hands_off;
    ctx.harness.tools = tools;
    runner = std::make_unique<TurnToolRunner>(std::move(ctx), std::make_shared<JournalCell>(std::nullopt), std::move(tx));
    add_coordination_tools(runner->tools);
  }
  ~Rig() { channel.outbound = {}; }
  // The host answers like the window's: a started pane gets the next id.
  void host_starts_panes(std::uint64_t first = 7) {
    next = first;
    pane->script_pane_host([this](const agent::PaneRequest& r) -> std::optional<std::string> {
      if (r.kind == PaneRequestKind::SpawnAgent) return "Spawned background worker agent (pane id " + std::to_string(next++) + ", model " + r.model + ").";
      if (r.kind == PaneRequestKind::OpenPane) return "Opened background pane id " + std::to_string(next++) + ".";
      return "answer " + std::to_string(r.target);
    });
  }
  ToolResult run(const std::string& id, const std::string& name, const nlohmann::json& args) {
    site.conn = &channel;
    site.id = id;
    return turn_tool_runner(*runner, ToolRequest{id, name, args.dump(), 0}, site);
  }
  std::vector<SeenEvent> seen() {
    runner.reset();  // the runner's sender goes, so the pane has seen everything
    EXPECT_TRUE(pane->wait_until_closed());
    return pane->seen();
  }
  std::vector<std::string> frame_texts() {
    std::vector<std::string> out;
    while (auto f = frames.try_recv()) {
      std::string text;
      EXPECT_TRUE(ClientFrame::serialize(std::get<ClientFrame>(*f), text).has_value());
      out.push_back(text);
    }
    return out;
  }
  TurnChannel channel;
  core::Receiver<OutboundItem> frames;
  std::unique_ptr<drav::test::FakePane> pane;
  std::unique_ptr<TurnToolRunner> runner;
  ToolCallSite site;
  std::uint64_t next = 0;
};

std::vector<SeenEvent> only(const std::vector<SeenEvent>& seen, const std::string& name) {
  std::vector<SeenEvent> out;
  for (const auto& s : seen)
    if (s.name == name) out.push_back(s);
  return out;
}

TEST(PaneOrchestration, SendKeysCardCutsAt60CharactersAndSendsAll) {
  Rig rig;
  rig.host_starts_panes();
  std::string text;
  for (int i = 0; i < 100; ++i) text += i % 2 ? "a" : "\xC3\xA9";  // 100 characters, 150 bytes
  auto r = rig.run("k1", "send_keys", {{"pane", 2}, {"text", text}});
  EXPECT_EQ(r.content, "answer 2");
  EXPECT_EQ(r.outcome, ToolOutcome::Ok);
  auto seen = rig.seen();
  auto started = only(seen, "ToolStarted");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].title, "Send to pane");
  EXPECT_EQ(started[0].detail, "#2: " + text.substr(0, 90));  // 30 two-byte and 30 one-byte characters
  auto req = only(seen, "Orchestration");
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].request->kind, PaneRequestKind::SendToPane);
  EXPECT_EQ(req[0].request->text, text);
}

TEST(PaneOrchestration, ToolsMapToRequestsAndOddPanesAskForZero) {
  struct Case {
    const char* tool;
    nlohmann::json args;
    const char* title;
    const char* detail;
    PaneRequestKind kind;
    std::uint64_t target;
  };
  const Case cases[] = {
      {"list_panes", nlohmann::json::object(), "List panes", "", PaneRequestKind::ListPanes, 0},
      {"read_pane", {{"pane", "3"}}, "Read pane", "#0", PaneRequestKind::ReadPane, 0},
      {"read_pane", {{"pane", 3.0}}, "Read pane", "#0", PaneRequestKind::ReadPane, 0},
      {"read_pane", {{"pane", -3}}, "Read pane", "#0", PaneRequestKind::ReadPane, 0},
      {"read_pane", {{"pane", 4}}, "Read pane", "#4", PaneRequestKind::ReadPane, 4},
      {"send_agent", {{"pane", 5}, {"text", "go on"}}, "Send to agent", "#5: go on", PaneRequestKind::MessageAgent, 5},
      {"read_agent", {{"pane", 6}}, "Read agent", "#6", PaneRequestKind::ReadAgent, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.args.dump());
    Rig rig;
    rig.host_starts_panes();
    (void)rig.run("p1", c.tool, c.args);
    auto seen = rig.seen();
    auto started = only(seen, "ToolStarted");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].title, c.title);
    EXPECT_EQ(started[0].detail, c.detail);
    auto req = only(seen, "Orchestration");
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0].request->kind, c.kind);
    EXPECT_EQ(req[0].request->target, c.target);
  }
  // A name that is none of the others reads an agent.
  std::uint8_t outcome = 0;
  auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
  drav::test::FakePane pane(std::move(rx));
  pane.script_pane_host([](const agent::PaneRequest& r) {
    return std::optional<std::string>(r.kind == PaneRequestKind::ReadAgent ? "read agent" : "other");
  });
  EXPECT_EQ(tool_pane_orchestration(tx, "poll_worker", ToolArgs::object(), outcome), "read agent");
}

TEST(PaneOrchestration, NoPaneHostSettlesFailed) {
  Rig rig;  // the host script is empty: every request is dropped unanswered
  auto r = rig.run("l1", "list_panes", nlohmann::json::object());
  EXPECT_EQ(r.content, "<orchestration unavailable>");
  EXPECT_EQ(r.outcome, ToolOutcome::Failed);
  auto ends = only(rig.seen(), "ToolFinished");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].outcome, ToolOutcome::Failed);
}

TEST(StartAgents, WorkerNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"Fix the login bug. Then check the session code.", "fix-login-bug"},
      {"Use pnpm; Write the parser for CSV files", "write-parser-csv"},
      {"First read the notes. Refactor the API layer now", "refactor-api-layer"},
      {"First, read the notes. Then more", "first-read-notes"},
      {"The project name is Drav\nAdd dark mode", "add-dark-mode"},
      {"call recall(auth); Build it", "build-it"},
      {"Use the old one", "use-old-one"},
      {"  !!! ??? ", "worker"},
      {"", "worker"},
      {"Port caf\xC3\xA9 menu_v2 to-do", "port-caf-menu_v2"},
      {"Fix\xC2\xA0login\xE3\x80\x80page now", "fix-login-page"},  // no-break and ideographic spaces split words
  };
  for (auto [text, name] : cases) EXPECT_EQ(derive_worker_name(text), name) << text;
}

TEST(StartAgents, BuildsWorkersFromCalls) {
  auto explore = build_agent_spawn_request({"s1", "spawn_agent", R"({"preset":"  Explore ","task":"Where is auth?"})"});
  EXPECT_EQ(explore.worker.task.size(), 326u + 14u);
  EXPECT_TRUE(explore.worker.task.starts_with("INVESTIGATE ONLY. Read, search and browse"));
  EXPECT_TRUE(explore.worker.task.ends_with("\"I could not determine it\".\n\nWhere is auth?"));
  EXPECT_EQ(explore.worker.name, "investigate-only");
  EXPECT_EQ(explore.worker.layout, "tab");
  EXPECT_EQ(explore.worker.model, "auto");
  EXPECT_EQ(explore.worker.harness, WorkerHarness::DravAgent);
  EXPECT_EQ(explore.worker.call_id, "s1");
  auto plan = build_agent_spawn_request({"s2", "spawn_agent", R"({"preset":"plan","task":"x","model":"fast"})"});
  EXPECT_EQ(plan.worker.task.size(), 259u + 1u);
  EXPECT_EQ(plan.worker.name, "plan-only");
  EXPECT_EQ(plan.worker.model, "fast");

  const std::tuple<const char*, WorkerHarness, const char*> panes[] = {
      {R"({"command":"codex exec fix"})", WorkerHarness::CodexCli, "codex-exec-fix"},
      {R"({"command":"codex-cli run"})", WorkerHarness::Shell, "codex-cli-run"},
      {R"({"command":"  claude"})", WorkerHarness::ClaudeCli, "claude"},
      {R"({})", WorkerHarness::Shell, "terminal"},
      {"not json", WorkerHarness::Shell, "terminal"},
  };
  for (auto [args, harness, name] : panes) {
    auto b = build_agent_spawn_request({"o1", "open_pane", args});
    EXPECT_EQ(b.worker.harness, harness) << args;
    EXPECT_EQ(b.worker.name, name) << args;
    EXPECT_EQ(b.worker.layout, "right") << args;
  }
  auto left = build_agent_spawn_request({"o2", "open_pane", R"({"command":"ls","layout":"left"})"});
  EXPECT_EQ(left.worker.layout, "tab");
  EXPECT_EQ(left.layout_note, std::optional<std::string>("(note: layout 'left' is not valid \xE2\x80\x94 valid values "
                                                         "are 'right', 'down', 'tab'; opened as 'tab' instead)"));
}

TEST(StartAgents, CommandLinesQuoteTheTask) {
  ProposedWorker w;
  w.task = "fix Bob's bug";
  w.command = "claude";
  w.harness = WorkerHarness::ClaudeCli;
  ::unsetenv("DRAV_TEST_BREAK_CLI");
  EXPECT_EQ(harness_cli_command(w), "claude --permission-mode acceptEdits -p 'fix Bob'\\''s bug'");
  w.harness = WorkerHarness::CodexCli;
  EXPECT_EQ(harness_cli_command(w), "codex exec --full-auto 'fix Bob'\\''s bug'");
  ::setenv("DRAV_TEST_BREAK_CLI", "1", 1);
  EXPECT_EQ(harness_cli_command(w), "codex-missing-for-test exec --full-auto 'fix Bob'\\''s bug'");
  ::unsetenv("DRAV_TEST_BREAK_CLI");
  w.harness = WorkerHarness::Shell;
  EXPECT_EQ(harness_cli_command(w), "claude");
  w.harness = WorkerHarness::ClaudeCli;
  w.task.clear();
  EXPECT_EQ(harness_cli_command(w), "claude");
}

TEST(StartAgents, PaneIdsInAnswers) {
  EXPECT_EQ(started_pane_id("Opened pane id 12, running"), std::optional<std::uint64_t>(12));
  EXPECT_EQ(started_pane_id("pane id x12"), std::nullopt);
  EXPECT_EQ(started_pane_id("pane id 99999999999999999999999"), std::nullopt);
  EXPECT_EQ(started_pane_id("No room for more agents."), std::nullopt);
  EXPECT_EQ(spawn_approval_detail("\n  \n  Split the work. \nmore", 2), "Split the work.");
  EXPECT_EQ(spawn_approval_detail(" \n", 3),
            "3 independent subtask(s) with disjoint file ownership \xE2\x80\x94 safe to run in parallel.");
  Workers ws(3);
  for (auto& w : ws) w.name = "a";
  dedupe_worker_names(ws);
  EXPECT_EQ(ws[1].name, "a-2");
  EXPECT_EQ(ws[2].name, "a-3");
}

const std::vector<LoggedToolCall> kBatch = {
    {"s1", "spawn_agent", R"({"task":"Fix the login bug. Check cookies."})"},
    {"r1", "read_file", R"({"path":"a"})"},
    {"s2", "spawn_agent", R"({"task":"Fix the login bug. Check tokens.","layout":"down"})"},
};

TEST(StartAgents, AskedBatchStartsWhatTheCardKept) {
  struct Case {
    const char* label;
    drav::test::SpawnScript card;
    std::vector<bool> started;
  };
  const Case cases[] = {
      {"full list", [](const Workers& w) { return std::optional(w); }, {true, true}},
      {"second dropped", [](const Workers& w) { return std::optional(Workers{w[0]}); }, {true, false}},
      {"refused", [](const Workers&) { return std::optional<Workers>(); }, {false, false}},
      {"card dropped", nullptr, {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig(false, true);
    rig.host_starts_panes(12);
    rig.pane->script_spawns(c.card);
    rig.site.message = {"I will split this in two.\nDetails follow.", kBatch};
    auto first = rig.run("s1", "spawn_agent", nlohmann::json::parse(kBatch[0].arguments));
    auto second = rig.run("s2", "spawn_agent", nlohmann::json::parse(kBatch[2].arguments));
    const std::string declined =
        "<the user declined to start additional agents for this task \xE2\x80\x94 continue the work yourself in this "
        "conversation, or propose a smaller/different team and ask again>";
    const ToolResult* results[] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
      if (c.started[i]) {
        EXPECT_TRUE(results[i]->content.starts_with("Spawned background worker agent (pane id ")) << results[i]->content;
        EXPECT_EQ(results[i]->outcome, ToolOutcome::Ok);
      } else {
        EXPECT_EQ(results[i]->content, declined);
        EXPECT_EQ(results[i]->outcome, ToolOutcome::Denied);
      }
    }
    auto frames = rig.frame_texts();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_NE(frames[0].find("approval_pending"), std::string::npos) << frames[0];
    EXPECT_NE(frames[0].find("\"spawn\""), std::string::npos) << frames[0];
    EXPECT_NE(frames[1].find("approval_settled"), std::string::npos) << frames[1];
    auto seen = rig.seen();
    auto cards = only(seen, "SpawnRequested");
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].detail, "I will split this in two.");
    ASSERT_EQ(cards[0].workers.size(), 2u);
    EXPECT_EQ(cards[0].workers[0].name, "fix-login-bug");
    EXPECT_EQ(cards[0].workers[1].name, "fix-login-bug-2");
    const auto n = static_cast<std::size_t>(std::count(c.started.begin(), c.started.end(), true));
    EXPECT_EQ(only(seen, "Orchestration").size(), n);
    auto workers = only(seen, "WorkerStarted");
    ASSERT_EQ(workers.size(), n);
    if (n > 0) {
      EXPECT_EQ(workers[0].pane, 12u);
      EXPECT_EQ(workers[0].worker, "fix-login-bug");
      EXPECT_EQ(workers[0].model, "auto");
    }
  }
}

TEST(StartAgents, HandsOffBatchStartsFromOwnArguments) {
  Rig rig(true, true);
  rig.host_starts_panes(3);
  rig.site.message = {"go", {{"o1", "open_pane", R"({"command":"echo hi","layout":"left"})"}}};
  auto r = rig.run("o1", "open_pane", {{"command", "echo hi"}, {"layout", "left"}});
  EXPECT_EQ(r.content, "Opened background pane id 3. (note: layout 'left' is not valid \xE2\x80\x94 valid values are "
                       "'right', 'down', 'tab'; opened as 'tab' instead)");
  EXPECT_EQ(r.outcome, ToolOutcome::Ok);
  EXPECT_TRUE(rig.frame_texts().empty()) << "no approval_pending";
  auto seen = rig.seen();
  EXPECT_TRUE(only(seen, "SpawnRequested").empty());
  auto card = only(seen, "ToolStarted");
  ASSERT_EQ(card.size(), 1u);
  EXPECT_EQ(card[0].title, "Open pane");
  EXPECT_EQ(card[0].detail, "tab \xC2\xB7 echo hi");
  auto req = only(seen, "Orchestration");
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].request->kind, PaneRequestKind::OpenPane);
  EXPECT_EQ(req[0].request->layout, "tab");
  EXPECT_EQ(req[0].request->text, "echo hi");
  auto started = only(seen, "WorkerStarted");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].text, "echo hi");
  EXPECT_EQ(started[0].harness, 3);
  auto spawned = only(seen, "AgentsSpawned");  // the runner ends the batch after its last call
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].count, 1u);
}

TEST(StartAgents, NoPaneStartedFailsOnlyWithToolsOn) {
  for (bool tools : {true, false}) {
    Rig rig(true, tools);
    rig.pane->script_pane_host([](const agent::PaneRequest&) { return std::optional<std::string>("No room for more agents."); });
    auto r = rig.run("s9", "spawn_agent", {{"task", "Write docs"}});
    EXPECT_EQ(r.content, "No room for more agents.");
    EXPECT_EQ(r.outcome, tools ? ToolOutcome::Failed : ToolOutcome::Ok);
    EXPECT_TRUE(only(rig.seen(), "WorkerStarted").empty());
  }
}

}  // namespace
