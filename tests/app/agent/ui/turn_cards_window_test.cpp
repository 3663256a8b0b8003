// A turn's cards in the real window under Xvfb, against the fake relay: Ctrl+C after Escape
// stops the turn, a two-line chip row holds the cards still, a stdio MCP server's approval
// names this computer and one at an address names its host, every question of a request is
// answered under its own id, and a failed edit says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drav/core/json/value.h"
#include "settings/data_dirs.h"
#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

namespace fs = std::filesystem;
namespace json = drav::json;

// Wraps the given steps in a one-connection relay script that accepts the upgrade and waits up to
// 60 s for turn_start before running them. The text is joined as it stands: the prefix already
// ends in a comma, so steps must be JSON objects separated by commas, with none before the first
// or after the last.
std::string scenario(const std::string& steps) {
  return R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
    {"expect":"turn_start","timeout_ms":60000},)" +
         steps + "]}]}";
}

// A tool request and the wait for its result, then the turn's end.
std::string tool_steps(const std::string& name, const std::string& args) {
  // args goes in without added quotes, so a caller passes a complete JSON string literal, outer
  // quotes and inner backslashes included. The id t1 is the one tool_result() looks for below.
  return R"({"send":{"type":"tool_request","id":"t1","name":")" + name + R"(","args":)" + args +
         R"(,"deadline_ms":120000}},
    {"expect":"tool_result","match":{"id":"t1"},"timeout_ms":120000},
    {"send":{"type":"turn_end","reason":{"reason":"completed"}}})";
}

// Each test builds a scenario, starts a relay with it, drives the window through run(), then
// checks two sides: the name=value lines the script printed and the frames the relay received.
class TurnCardsWindow : public drav::test::TempHomeTest {
 protected:
  // The base SetUp goes first. A missing tool is a fatal failure here, and GoogleTest then skips
  // the test body, so the test fails with the tool's name instead of a puzzling script error.
  void SetUp() override {
    TempHomeTest::SetUp();
    ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "tesseract"}), "");
  }
  // Needs a started relay, because its port goes into the environment that drav inherits. mode
  // picks what the script does in the window, and folder reaches it as FOLDER, empty when a test
  // does not care. Stderr is merged into the returned text, so printing it on a failure shows the
  // script's errors too.
  std::string run(drav::test::FakeRelay& relay, const std::string& mode, const std::string& folder = "") {
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
    // EXPECT rather than ASSERT, since the fatal macros return without a value and do not compile
    // in a function that returns a string.
    EXPECT_TRUE(drav::settings::save_session("tok-cards", "ada@example.com"));
    const std::string cmd = "RELAY_LOG='" + relay.log_path().string() + "' FOLDER='" + folder + "' timeout 300 " +
                            std::string(DRAV_SOURCE_DIR) + "/tests/support/x-run 1280x800x24 bash " +
                            std::string(DRAV_SOURCE_DIR) + "/tests/app/agent/ui/turn_cards_window.sh " +
                            std::string(DRAV_BINARY_DIR) + "/drav " + home().string() + " " + mode + " 2>&1";
    return drav::test::command_output(cmd);
  }
  // The content of the relay's tool_result for t1, or "<none>".
  static std::string tool_result(const drav::test::FakeRelay& relay) {
    for (const json::Value& f : relay.received_frames("tool_result"))
      if (f.value("id", "") == "t1") return f.value("content", "<no content>");
    return "<none>";
  }
  fs::path work() const { return home() / "work"; }
};

TEST_F(TurnCardsWindow, CtrlCAfterEscapeStopsTheTurn) {
  drav::test::FakeRelayOptions o;
  // 3000 rounds with 100 ms of sleep last at least 300 s, as long as the timeout in run(). The
  // turn therefore does not end by itself while the script is working, and a stop has to come from
  // the keys.
  o.scenario_json = scenario(R"({"repeat":3000,"steps":[
    {"send":{"type":"stream","part":"text","text":"still going "}},{"sleep_ms":100}]},
    {"send":{"type":"turn_end","reason":{"reason":"completed"}}})");
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  const std::string out = run(relay, "stop");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("cancelled=yes"), std::string::npos) << "the relay was told to cancel\n" << out;
  // The stop notice, "⏹ Stopped.", as tesseract reads it.
  EXPECT_NE(drav::test::output_value(out, "words").find("Stopped"), std::string::npos) << out;
}

TEST_F(TurnCardsWindow, TwoLineChipRowHoldsTheCardStillAndOneClickAnswersIt) {
  drav::test::FakeRelayOptions o;
  // The arguments are decoded twice. The \\n written here becomes \n when the relay's JSON is
  // read, and a line feed when the argument string is itself parsed as JSON.
  o.scenario_json = scenario(
      tool_steps("write_file", R"("{\"path\":\"notes.txt\",\"content\":\"first line\\n\"}")"));
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  // The long name is what pushes the chip row onto a second line; a short one would leave the case
  // under test unexercised.
  const std::string folder = "a-project-folder-with-a-rather-long-name";
  fs::create_directories(work() / folder);
  const std::string out = run(relay, "chips", folder);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // The button must have been found at all before its position means anything.
  ASSERT_GT(drav::test::output_number(out, "button_pixels"), 100) << out;
  // A spread over one or two reads would be small whatever the card did, so at least 25 are
  // required before the one-pixel limit below proves that it held still.
  EXPECT_GE(drav::test::output_number(out, "button_reads"), 25) << out;
  EXPECT_LE(drav::test::output_number(out, "button_y_spread"), 1) << "the card jumped between frames\n" << out;
  EXPECT_NE(out.find("answered=yes"), std::string::npos) << out;
  std::ifstream written(work() / folder / "notes.txt");
  std::string line;
  // getline drops the line feed, hence the comparison without it. It also fails on a missing file,
  // so this one check covers both that the file exists and what it holds.
  EXPECT_TRUE(std::getline(written, line) && line == "first line") << "the approved write ran\n" << out;
}

TEST_F(TurnCardsWindow, StdioServerApprovalNamesThisComputer) {
  const fs::path server =
      fs::path(DRAV_SOURCE_DIR) / "tests/peers/node_modules/@modelcontextprotocol/server-everything/dist/index.js";
  ASSERT_TRUE(fs::exists(server)) << "scripts/install-deps installs the npm test peers";
  fs::create_directories(drav::settings::config_dir());
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before drav starts and reads it.
  std::ofstream(drav::settings::config_dir() / "mcp.json")
      << R"({"mcpServers":{"everything":{"command":"node","args":[")" + server.string() + R"(","stdio"]}}})";
  drav::test::FakeRelayOptions o;
  o.scenario_json = scenario(tool_steps(
      "call_mcp_tool", R"("{\"server\":\"everything\",\"tool\":\"echo\",\"arguments\":{\"message\":\"hi there\"}}")"));
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  const std::string out = run(relay, "mcp");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  const std::string words = drav::test::output_value(out, "words");
  EXPECT_NE(words.find("this computer"), std::string::npos) << out;
  EXPECT_EQ(words.find("another company"), std::string::npos) << out;
  // Approved, the call reached the server (its answer comes back wrapped as outside data).
  EXPECT_NE(tool_result(relay).find("Echo: hi there"), std::string::npos) << tool_result(relay);
}

TEST_F(TurnCardsWindow, UrlServerApprovalNamesItsHost) {
  fs::create_directories(drav::settings::config_dir());
  std::ofstream(drav::settings::config_dir() / "mcp.json")
      << R"({"mcpServers":{"remote":{"url":"https://mcp.example.com/mcp"}}})";
  drav::test::FakeRelayOptions o;
  o.scenario_json = scenario(tool_steps(
      "call_mcp_tool", R"("{\"server\":\"remote\",\"tool\":\"echo\",\"arguments\":{\"message\":\"hi\"}}")"));
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  const std::string out = run(relay, "mcp-url");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // Checked before the words, because the two checks for absent phrases would also pass on a
  // screen without a card.
  ASSERT_GT(drav::test::output_number(out, "button_pixels"), 100) << "no approval card\n" << out;
  // The request goes to that server, not to a program here nor to another company.
  const std::string words = drav::test::output_value(out, "words");
  EXPECT_NE(words.find("mcp.example.com"), std::string::npos) << out;
  EXPECT_EQ(words.find("this computer"), std::string::npos) << out;
  EXPECT_EQ(words.find("another company"), std::string::npos) << out;
  // Left unanswered, nothing was called.
  EXPECT_EQ(tool_result(relay), "<none>") << out;
}

TEST_F(TurnCardsWindow, EveryQuestionIsAnsweredUnderItsOwnId) {
  drav::test::FakeRelayOptions o;
  o.scenario_json = scenario(R"(
    {"send":{"type":"ask_request","id":"k1","intent":"ask","questions":[
      {"id":"branch","question":"Which branch?","options":[{"label":"main"},{"label":"dev"}],"multi_select":false},
      {"id":"place","question":"Where to?","options":[{"label":"here"},{"label":"there"}],"multi_select":false}]}},
    {"expect":"ask_reply","match":{"id":"k1"},"timeout_ms":120000},
    {"send":{"type":"turn_end","reason":{"reason":"completed"}}})");
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  const std::string out = run(relay, "questions");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_GT(drav::test::output_number(out, "second_faded_next"), 100) << "the second question's card\n" << out;
  const auto replies = relay.received_frames("ask_reply");
  // One reply carries the answers to both questions; a reply per question would make this 2.
  ASSERT_EQ(replies.size(), 1u) << out;
  std::vector<std::string> answered;
  for (const json::Value& a : replies[0]["answers"])
    answered.push_back(a["id"].get<std::string>() + "=" + a["selected"][0].get<std::string>());
  // The order counts as well as the pairs. The picks sit at different places, dev second and here
  // first, so an answer copied from one question to the other would show.
  EXPECT_EQ(answered, (std::vector<std::string>{"branch=dev", "place=here"})) << out;
  EXPECT_FALSE(replies[0]["dismissed"].get<bool>());
}

TEST_F(TurnCardsWindow, FailedEditSaysWhy) {
  fs::create_directories(work());
  // The file exists and contains the old_string, which leaves the missing read as the reason for
  // the refusal.
  std::ofstream(work() / "notes.txt") << "first line\n";
  drav::test::FakeRelayOptions o;
  o.scenario_json = scenario(tool_steps(
      "edit_file", R"("{\"path\":\"notes.txt\",\"old_string\":\"first\",\"new_string\":\"second\"}")"));
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  const std::string out = run(relay, "edit");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // The refusal code is checked on the relay's side first, so a failure further down points at the
  // card's text and not at the tool.
  ASSERT_NE(tool_result(relay).find("FS_NOT_OBSERVED"), std::string::npos) << tool_result(relay);
  // The card carries the refusal's own words.
  const std::string words = drav::test::output_value(out, "words");
  // Two short fragments are matched separately, so a line break between them in the recognised
  // text does no harm.
  EXPECT_NE(words.find("read in this"), std::string::npos) << out;
  EXPECT_NE(words.find("read it first"), std::string::npos) << out;
}

}  // namespace
