#include "agent/relay_client/turn/turn_start.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/agent/relay_client/wire/records/record_checks.h"
#include "settings/data_dirs.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/file_bytes.h"

namespace {

using namespace drav;
using namespace drav::relay;

using drav::test::slurp;

TurnRequest fixture_request() {
  TurnRequest r;
  r.turn_id = "turn-7";
  r.conversation_id = "conv-1";
  stored::WireMsg sys;
  sys.role = "system";
  stored::WireMsg user;
  user.role = "user";
  user.content = "Fix the \"build\"\tplease\x1f";
  stored::WireMsg assistant;
  assistant.role = "assistant";
  assistant.tool_calls = {{"call_1", "read_files", R"({"paths":["a.txt"]})"}};
  stored::WireMsg tool;
  tool.role = "tool";
  tool.tool_call_id = "call_1";
  tool.content = "contents";
  tool.outcome = stored::ToolOutcome::Denied;
  tool.files = {{"text/plain", "QQ==", ""}};
  r.messages = {sys, user, assistant, tool};
  r.model = "auto";
  r.bias = "balanced";
  r.reasoning = "high";
  r.tool_role = ToolRole::Normal;
  r.cwd = "/home/user/project";
  r.remote_target = "build-box";
  r.remote_args = {"-p", "2222"};
  r.auto_approve_edits = true;
  r.memory_enabled = true;
  r.plan_mode->store(1);
  r.calibration->store(0x3F000000u);  // 0.5
  r.tool_allow = std::vector<std::string>{"read_files"};
  r.reminders = std::vector<Reminder>{reminder::AutonomousOn{}, reminder::CwdChanged{"/home/user/project"}};
  r.reminder_at = 3;
  r.compaction_checklist = "keep the plan";
  return r;
}

TurnContext fixture_context() {
  TurnContext c;
  c.device_id = "00000000000000ff00001234";
  c.project_id = "p-0123";
  c.turn = 2;
  c.provider_keys = {{"openai", "sk-test"}, {"anthropic", "ak-test"}};
  c.gates = ToolGates{true, false, false};
  return c;
}

TEST(TurnStartAssembly, FixtureRequestGivesTheGoldenFrame) {
  std::string text;
  ASSERT_TRUE(ClientFrame::serialize(build_turn_start(fixture_request(), fixture_context()), text));
  const auto golden = slurp(std::filesystem::path(DRAV_SOURCE_DIR) / "tests/fixtures/turn_start/basic.json");
  EXPECT_EQ(text + "\n", golden);
  EXPECT_NE(text.find(R"("platform":"posix")"), std::string::npos);
  EXPECT_NE(text.find(R"("calibration":0.5,)"), std::string::npos);
  auto orders = drav::test::python_key_orders({text});
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_TRUE(orders[0].starts_with("type,protocol,conversation_id,turn_id,turn,messages,")) << orders[0];
}

TEST(TurnStartAssembly, EmptyRequestAndZeroCalibration) {
  TurnRequest r;
  r.plan_mode->store(0);
  std::string text;
  ASSERT_TRUE(ClientFrame::serialize(build_turn_start(r, TurnContext{}), text));
  for (const char* piece : {R"("messages":[])", R"("settled_gestures":[])", R"("calibration":null)",
                            R"("tool_names_available":[])", R"("platform":"posix")"}) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
  }
  EXPECT_EQ(text.find("device_id"), std::string::npos);
}

TEST(TurnStartAssembly, StoredAndProtocolListsRoundTrip) {
  auto r = fixture_request();
  auto frame = build_turn_start(r, fixture_context());
  const auto& t = std::get<TurnStart>(frame);
  ASSERT_EQ(t.messages.size(), r.messages.size());
  for (std::size_t i = 0; i < r.messages.size(); ++i) {
    auto back = stored::WireMsg::from_value(wire_message_to_value(t.messages[i]));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, r.messages[i]);
  }
}

class TurnSources : public drav::test::TempHomeTest {};

TEST_F(TurnSources, FirstRefreshReportsAChangeThenNone) {
  drav::test::TempDir folder;
  EXPECT_TRUE(refresh_turn_sources(folder.path()));
  EXPECT_FALSE(refresh_turn_sources(folder.path()));
  std::filesystem::create_directories(folder.path() / ".drav");
  std::ofstream(folder.path() / ".drav" / "mcp.json") << "{}";
  EXPECT_TRUE(refresh_turn_sources(folder.path()));
  EXPECT_FALSE(refresh_turn_sources(folder.path()));
}

TEST_F(TurnSources, ConfigFilesChangedComparesTimes) {
  drav::test::TempDir dir;
  WatchedFile f{dir.path() / "absent", WatchedKind::ProjectFile, std::nullopt};
  EXPECT_TRUE(config_files_changed({f}));
  EXPECT_FALSE(config_files_changed({f}));  // absent both times is the same
  f.mtime = std::filesystem::file_time_type::clock::now();
  EXPECT_TRUE(config_files_changed({f}));
  EXPECT_FALSE(config_files_changed({f}));
}

TEST_F(TurnSources, DeviceIdIsMadeOnceAndRemadeWhenBlank) {
  auto id = load_device_id();
  EXPECT_EQ(id.size(), 24u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  const auto file = settings::user_data_root() / "device_id";
  EXPECT_EQ(slurp(file), id);
  EXPECT_EQ(load_device_id(), id);
  for (const char* content : {"", "  \n\t"}) {
    std::ofstream(file, std::ios::trunc) << content;
    auto fresh = load_device_id();
    EXPECT_EQ(fresh.size(), 24u);
    EXPECT_EQ(slurp(file), fresh);
  }
  std::filesystem::remove(file);
  auto again = load_device_id();
  EXPECT_EQ(again.size(), 24u);
  EXPECT_EQ(slurp(file), again);
  std::ofstream(file, std::ios::trunc) << "  kept-id \n";
  EXPECT_EQ(load_device_id(), "kept-id");
}

TEST(TurnStartAssembly, HarnessFlagsSummaryOfDefaults) {
  EXPECT_EQ(harness_flags_summary(settings::HarnessSettings{}),
            "harness flags: log=live derive=on guards=on compaction=on settled=on prompts=on tools=on "
            "events=on marker=unknown");
}

}  // namespace
