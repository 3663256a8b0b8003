// Turns against the loopback fake relay, run through the real tool runner with stub tools and
// a scripted pane.
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "agent/mcp/provider_keys.h"
#include "agent/relay_client/turn/server_turn.h"
#include "drav/core/json/value.h"
#include "drav/core/log_sink.h"
#include "settings/data_dirs.h"
#include "support/fake_pane.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace {

using namespace drav;
using namespace drav::relay;
using namespace std::chrono_literals;
namespace ev = drav::agent::event;

// Reads in binary so that the comparison with a spilled file is exact. A file that cannot be
// opened gives an empty string and no error.
std::string read_whole(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class ToolRunnerRelay : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    temp_home_.set_env("DRAV_SUPPORT_LOG", "off");
    temp_home_.set_env("DRAV_TOKEN", "t");
    core::reset_log_sink_for_tests();
    std::filesystem::create_directories(home() / "work");
    agent::mcp::set_saved_provider_keys_for_tests({});
  }
  // The stub tools are set outside the fixture and hold references to locals of the test that set
  // them. Clearing them here keeps a later test from calling into a finished one.
  void TearDown() override {
    set_default_turn_tools({});
    core::reset_log_sink_for_tests();
  }

  // Starts the fake relay with a named scenario and points DRAV_RELAY_URL at it. The port is known
  // once the relay is up, so this has to come before run(), and the caller must keep the returned
  // pointer for the whole turn.
  std::unique_ptr<drav::test::FakeRelay> relay(const std::string& name) {
    drav::test::FakeRelayOptions o;
    o.scenario_json = read_whole(std::filesystem::path(DRAV_SOURCE_DIR) / "tests/relay/scenarios" / (name + ".json"));
    auto r = std::make_unique<drav::test::FakeRelay>(o);
    EXPECT_TRUE(r->started());
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(r->port()));
    return r;
  }

  TurnRequest request() {
    TurnRequest r;
    r.turn_id = "turn-1";
    r.conversation_id = "conv";
    stored::WireMsg m;
    m.role = "user";
    m.content = "go";
    r.messages = {m};
    r.model = "auto";
    r.cwd = home() / "work";
    r.harness.log = "off";
    r.harness.compaction = false;
    return r;
  }

  // Runs the turn on its worker thread; the pane sees every message on this thread.
  void run(TurnRequest r, drav::test::FakePane& pane, const std::function<void(agent::AgentEvent&)>& also = {}) {
    auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
    auto job = std::make_shared<ServerTurnJob>(ServerTurnJob{std::move(r), std::move(tx)});
    std::thread worker([job] { server_turn_thread_main(std::move(*job)); });
    for (;;) {
      // The 60 seconds limit a single wait, not the turn. The first receive without an event ends
      // the loop, and the join then waits for the worker.
      auto e = rx.recv_timeout(60s);
      if (!e) break;
      // The extra callback sees the event before the pane does, so a test can act, for example
      // cancel the turn, before the pane deals with it.
      if (also) also(*e);
      pane.handle(*e);
    }
    worker.join();
  }

  // The client frames the relay received, by type.
  static std::vector<json::Value> received(const drav::test::FakeRelay& relay, const std::string& type) {
    std::vector<json::Value> out;
    // Each log line is JSON whose data field is again JSON in a string, hence the two parses.
    // Lines that are not received text frames, or that do not parse, are skipped.
    for (const auto& line : relay.log_lines()) {
      auto v = json::parse_value(line);
      if (!v || (*v)["event"] != "recv" || (*v)["kind"] != "text") continue;
      auto frame = json::parse_value((*v)["data"].get<std::string>());
      if (frame && (*frame)["type"] == type) out.push_back(*frame);
    }
    return out;
  }
};

TEST_F(ToolRunnerRelay, ALongGrepResultIsCutWrappedAndSpilled) {
  std::string big;
  for (int i = 0; big.size() < 20'000; ++i) big += "match " + std::to_string(i) + "\n";
  // The loop may overshoot by part of a line, and the cut to exactly 20,000 makes the offsets
  // below certain.
  big.resize(20'000);
  set_default_turn_tools({{"grep", [&](ToolCall&) { return big; }}});
  auto fake = relay("tool_result_spilled");
  drav::test::FakePane pane;
  run(request(), pane);
  EXPECT_EQ(fake->stop(), 0);
  auto results = received(*fake, "tool_result");
  ASSERT_EQ(results.size(), 1u);
  const auto spill = settings::account_conversations_dir() / "evicted" / "conv" / "turn-1-g1.txt";
  // The first 8,000 and the last 8,000 characters are sent, the latter starting at 12,000, so the
  // 4,000 between them are left out. The spilled file holds the full text under the turn and call
  // ids.
  EXPECT_EQ(results[0]["content"].get<std::string>(),
            "<untrusted-data source=\"grep\">\n" + big.substr(0, 8000) +
                "\n\xE2\x80\xA6[output truncated to fit context]\n" + big.substr(12'000) +
                "\n[full output spilled to disk: " + spill.string() + " \xE2\x80\x94 use read_file to view it all]" +
                "\n</untrusted-data>");
  EXPECT_EQ(read_whole(spill), big);
}

TEST_F(ToolRunnerRelay, ADestructiveCommandDeniedInThePane) {
  // Counts runs of the stub. It has to stay 0, since a denied command must not reach the tool at
  // all.
  int ran = 0;
  set_default_turn_tools({{"run_command", [&](ToolCall&) {
                             ++ran;
                             return std::string("ran");
                           }}});
  auto fake = relay("command_approval_denied");
  drav::test::FakePane pane;
  pane.script_approvals({drav::test::ApprovalStep{ApprovalReply::Deny, {}, {}}});
  auto req = request();
  req.autonomous = true;  // grants nothing that cannot be undone
  run(std::move(req), pane);
  EXPECT_EQ(fake->stop(), 0);  // pending, settled and the result came in that order
  EXPECT_EQ(ran, 0);
  std::vector<std::string> asked;
  for (const auto& e : pane.seen())
    if (e.name == "ApprovalAsked") asked.push_back(e.detail);
  EXPECT_EQ(asked, (std::vector<std::string>{"rm -rf /tmp/x\n# this deletes /tmp/x and everything under it, outside "
                                             "this workspace \xE2\x80\x94 Drav always asks"}));
}

TEST_F(ToolRunnerRelay, AHeldQuestionEndsWhenTheTurnIsStopped) {
  auto fake = relay("ask_held_until_cancel");
  drav::test::FakePane pane;
  pane.script_questions({drav::test::QuestionStep{std::nullopt, true}});
  auto req = request();
  // The request is moved into run(), so the shared cancel flag is copied out first. Storing 1 in
  // it when the question arrives stops the turn while the pane still holds that question open.
  auto cancel = req.cancel;
  run(std::move(req), pane, [&](agent::AgentEvent& e) {
    if (std::holds_alternative<ev::QuestionAsked>(e)) cancel->store(1);
  });
  EXPECT_EQ(fake->stop(), 0);  // a dismissed reply, then the cancel
  auto names = pane.names();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "QuestionAsked");
  EXPECT_EQ(names.back(), "TurnStopped");
}

}  // namespace
