// The pane and worker tools of a turn, answered by the app's frame steps without a window: the
// tool runs on its own thread, its request travels on the turn's update channel to the
// orchestrator's session, and the pane host answers against real bash panes.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "agent/neighbours.h"
#include "agent/relay_client/tools/coordination_tools.h"
#include "agent/relay_client/tools/orchestrate.h"
#include "agent/relay_client/turn/turn_tool_runner.h"
#include "agent/session/turn_spawn.h"
#include "app/services/pane_requests.h"
#include "app/tabs/agent_panes.h"
#include "app/window/frame_loop.h"
#include "app/window/pane_walks.h"
#include "support/file_bytes.h"
#include "support/held_turns.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;
constexpr auto kDeadline = std::chrono::seconds(30);

using drav::test::slurp;

class PaneOrchestrationFrames : public test::TempHomeTest {
 protected:
  PaneOrchestrationFrames() {
    test::hold_agent_turns(open_turns);
    app.tabs.front().root.leaf()->cwd = home();
    start_orchestrator_in_pane(lead(), std::nullopt);
    lead().agent->submit_input("lead the team", home());
  }
  ~PaneOrchestrationFrames() override {
    test::release_agent_turns();
  }

  // Stub agent programs first on PATH, logging their arguments one per line; the log is
  // renamed into place whole, so a frame never reads it half written. Made before the app, so
  // the login environment the panes take already has them.
  fs::path make_stub_agents() {
    const fs::path dir = home() / "bin";
    fs::create_directories(dir);
    for (const char* name : {"claude", "codex"}) {
      const fs::path stub = dir / name;
      const std::string log = (home() / name).string() + ".log";
      std::ofstream(stub) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log << ".part' && mv '"
                          << log << ".part' '" << log << "'\n";
      fs::permissions(stub, fs::perms::owner_all);
    }
    // Pane shells take the login shell's environment, which reads the home's profile.
    std::ofstream(home() / ".profile") << "PATH=\"$HOME/bin:$PATH\"\nexport PATH\n";
    const char* path = std::getenv("PATH");
    temp_home_.set_env("PATH", dir.string() + ":" + (path ? path : "/usr/bin:/bin"));
    return dir;
  }

  Pane& lead() { return *find_pane(app.tabs.front().root, 0); }
  Pane* pane(std::uint64_t id) { return test::pane_in(app, id); }
  void frame() { test::headless_frame(app, input); }
  bool frames_until(const std::function<bool()>& ok) {
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < until) {
      frame();
      if (ok()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // Runs one tool call of the lead's turn on a thread of its own while the window draws frames;
  // `each_frame` plays the person's part.
  std::string call(const std::string& name, const nlohmann::json& args, bool hands_off = true,
                   const std::function<void()>& each_frame = {}, std::vector<relay::LoggedToolCall> batch = {}) {
    EXPECT_FALSE(open_turns.empty());
    relay::ToolCallContext ctx;
    ctx.cwd = home();
    ctx.autonomous = hands_off;
    ctx.harness.tools = false;  // answers as the host gave them, without the runner's wrapping
    auto runner = std::make_shared<relay::TurnToolRunner>(std::move(ctx), std::make_shared<relay::JournalCell>(std::nullopt),
                                                          open_turns.front());  // the lead's turn
    relay::add_coordination_tools(runner->tools);
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto result = std::make_shared<std::string>();
    const std::string id = "call-" + std::to_string(++calls);
    if (batch.empty()) batch.push_back({id, name, args.dump()});
    batch.front().call_id = id;
    std::thread worker([=] {
      relay::ToolCallSite site;
      site.id = id;
      site.message.text = "Two workers.";
      site.message.calls = batch;
      *result = relay::turn_tool_runner(*runner, relay::ToolRequest{id, name, args.dump(), 0}, site).content;
      done->store(true);
    });
    bool finished = false;
    try {
      finished = frames_until([&] {
        if (each_frame) each_frame();
        return done->load();
      });
    } catch (const std::exception& e) {
      ADD_FAILURE() << "a frame threw: " << e.what();
    }
    EXPECT_TRUE(finished) << name;
    if (!finished) runner->state.ctx.cancelled->store(1);  // a stopped turn ends the tool's wait
    worker.join();
    frame();  // the updates the tool sent last
    return *result;
  }

  std::vector<agent::EventSender> open_turns;
  fs::path bin = make_stub_agents();
  App app = App::make();
  FrameInput input;
  int calls = 0;
};

TEST_F(PaneOrchestrationFrames, ListOpenAndReadRealPanes) {
  EXPECT_TRUE(call("list_panes", nlohmann::json::object()).starts_with("Open panes:\n- id 0 | tab 0 | drav-agent"));

  const std::string opened = call("open_pane", {{"command", "echo hi"}});
  const auto id = relay::started_pane_id(opened);
  ASSERT_TRUE(id.has_value()) << opened;
  EXPECT_EQ(opened, "Opened background pane id " + std::to_string(*id) + " running `echo hi`.");
  ASSERT_FALSE(lead().agent->workers.empty());
  EXPECT_EQ(lead().agent->workers.back().pane_id, *id);
  EXPECT_EQ(lead().agent->workers.back().task, "echo hi");
  EXPECT_EQ(lead().agent->workers.back().harness, 3);

  std::string read;
  const auto until = std::chrono::steady_clock::now() + kDeadline;
  while (std::chrono::steady_clock::now() < until && read != "$ echo hi\nhi")
    read = call("read_pane", {{"pane", *id}});
  EXPECT_EQ(read, "$ echo hi\nhi");
  EXPECT_EQ(call("send_keys", {{"pane", 999}, {"text", "ls"}}), "Pane 999 not found.");
}

TEST_F(PaneOrchestrationFrames, SpawnAgentStartsAWorkerPane) {
  const std::string answer = call("spawn_agent", {{"task", "Write the docs. All of them."}});
  const auto id = relay::started_pane_id(answer);
  ASSERT_TRUE(id.has_value()) << answer;
  const std::string n = std::to_string(*id);
  EXPECT_EQ(answer, "Spawned background worker agent (pane id " + n + ", model auto). Poll it with read_agent(" + n + ").");
  ASSERT_NE(pane(*id), nullptr);
  ASSERT_TRUE(pane(*id)->agent);
  EXPECT_EQ(lead().agent->workers.back().name, "write-docs");
}

// The person's card answer turns the proposed worker into a claude worker with a task.
// (Looked up each frame: new worker tabs move the panes.)
std::function<void()> answer_card_as_claude(std::function<Pane&()> lead, std::string task) {
  return [lead, task] {
    auto& pending = lead().agent->pending_spawn;
    if (!pending) return;
    auto workers = pending->workers;
    for (auto& w : workers) {
      w.harness = relay::WorkerHarness::ClaudeCli;
      w.task = task;
    }
    (void)pending->reply.try_send(std::optional(std::move(workers)));
    pending.reset();
  };
}

TEST_F(PaneOrchestrationFrames, CardMakesAClaudeWorker) {
  const std::string answer =
      call("open_pane", {{"command", "true"}}, false, answer_card_as_claude([this]() -> Pane& { return lead(); }, "fix Bob's bug"));
  const auto id = relay::started_pane_id(answer);
  ASSERT_TRUE(id.has_value()) << answer;
  ASSERT_TRUE(frames_until([&] { return slurp(home() / "claude.log") != ""; })) << call("read_pane", {{"pane", *id}});
  EXPECT_EQ(slurp(home() / "claude.log"), "--permission-mode\nacceptEdits\n-p\nfix Bob's bug\n");
  EXPECT_EQ(lead().agent->workers.back().harness, 1);
}

TEST_F(PaneOrchestrationFrames, MissingCliIsSubstituted) {
  temp_home_.set_env("DRAV_TEST_BREAK_CLI", "1");
  const std::string answer = call("open_pane", {{"command", "true"}}, false, answer_card_as_claude([this]() -> Pane& { return lead(); }, "fix it"));
  const auto id = relay::started_pane_id(answer);
  ASSERT_TRUE(id.has_value()) << answer;
  ASSERT_TRUE(frames_until([&] { return app.worker_substitutions.contains(*id); }));
  EXPECT_TRUE(call("read_agent", {{"pane", *id}}).starts_with("(WORKER SUBSTITUTED:"));
  EXPECT_FALSE(fs::exists(home() / "claude.log"));
}

TEST_F(PaneOrchestrationFrames, SessionCardKeepsOrRejectsWorkers) {
  const std::vector<relay::LoggedToolCall> batch = {{"", "spawn_agent", R"({"task":"Write the docs"})"},
                                                    {"second", "spawn_agent", R"({"task":"Fix the tests"})"}};
  auto keep_docs = [this] {
    if (lead().agent->pending_spawn) lead().agent->accept_spawn_request({"write-docs"});
  };
  const std::string kept = call("spawn_agent", {{"task", "Write the docs"}}, false, keep_docs, batch);
  EXPECT_TRUE(relay::started_pane_id(kept).has_value()) << kept;
  EXPECT_EQ(lead().agent->transcript.back().text, "Accepted \u2014 starting 1 agent\u2026");

  auto reject = [this] {
    if (lead().agent->pending_spawn) lead().agent->reject_spawn_request();
  };
  const std::string refused = call("spawn_agent", {{"task", "Write more docs"}}, false, reject);
  EXPECT_TRUE(refused.starts_with("<the user declined to start additional agents")) << refused;
  EXPECT_EQ(lead().agent->transcript.back().text, "Rejected \u2014 no additional agents will be started.");
}

}  // namespace
}  // namespace drav::app
