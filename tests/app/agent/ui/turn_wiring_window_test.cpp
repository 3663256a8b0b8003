// Turns sent from the real window under Xvfb, against the fake relay: what the settings and the
// account fetch hand the turn shows in what the relay receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "drav/core/json/value.h"
#include "settings/session.h"
#include "support/file_bytes.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

namespace json = drav::json;

class TurnWiringWindow : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "");
  }
  std::string run(drav::test::FakeRelay& relay, const std::string& settings, const std::string& prompt,
                  const std::string& wait, int limit, bool away = false) {
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
    EXPECT_TRUE(drav::settings::save_session("tok-wiring", "ada@example.com"));
    const std::string cmd = "RELAY_LOG='" + relay.log_path().string() + "' timeout 200 " +
                            std::string(DRAV_SOURCE_DIR) + "/tests/support/x-run 1280x800x24 bash " +
                            std::string(DRAV_SOURCE_DIR) + "/tests/app/agent/ui/turn_wiring_window.sh " +
                            std::string(DRAV_BINARY_DIR) + "/drav " + home().string() + " '" + settings + "' '" +
                            prompt + "' '" + wait + "' " + std::to_string(limit) + (away ? " away" : "") + " 2>&1";
    return drav::test::command_output(cmd);
  }
  // The paths of the plain requests of one method the relay received.
  static std::vector<std::string> requests(const drav::test::FakeRelay& relay, const std::string& method) {
    std::vector<std::string> out;
    for (const std::string& line : relay.log_lines()) {
      auto entry = json::parse_value(line);
      if (!entry || !entry->is_object()) continue;
      auto ev = entry->find("event"), m = entry->find("method"), path = entry->find("path");
      if (ev != entry->end() && *ev == "request" && m != entry->end() && *m == method && path != entry->end())
        out.push_back(path->get<std::string>());
    }
    return out;
  }
  static std::string text_of(const json::Value& v, const char* key) {
    auto it = v.find(key);
    return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
  }
};

// The model runs `ls`; the relay waits for its result.
constexpr const char* kListingTurn = R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
  {"expect":"turn_start","timeout_ms":30000},
  {"send":{"type":"tool_request","id":"r1","name":"run_command","args":"{\"command\":\"ls\"}","deadline_ms":60000}},
  {"expect":"tool_result","match":{"id":"r1"},"timeout_ms":60000},
  {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";

TEST_F(TurnWiringWindow, ReadOnlyCommandRunsWithoutACardUnlessTheSettingAsks) {
  struct Case {
    const char* settings;
    bool asks;
  };
  for (const Case c : {Case{R"({"ask_readonly_commands":false})", false}, Case{R"({"ask_readonly_commands":true})", true}}) {
    SCOPED_TRACE(c.settings);
    std::filesystem::create_directories(home() / "work");
    std::ofstream(home() / "work" / "listed-marker.txt") << "x";
    drav::test::FakeRelayOptions o;
    o.scenario_json = kListingTurn;
    drav::test::FakeRelay relay(o);
    ASSERT_TRUE(relay.started());
    const std::string out = run(relay, c.settings, "list the folder", "tool_result|approval_pending", 60);
    ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
    ASSERT_NE(out.find("seen=yes"), std::string::npos) << out;
    const auto pending = relay.received_frames("approval_pending");
    const auto results = relay.received_frames("tool_result");
    if (c.asks) {
      ASSERT_EQ(pending.size(), 1u) << out;
      EXPECT_EQ(text_of(pending[0], "id"), "r1");
      EXPECT_EQ(text_of(pending[0], "kind"), "command");
      EXPECT_TRUE(results.empty()) << text_of(results[0], "content");
    } else {
      EXPECT_TRUE(pending.empty()) << out;
      ASSERT_EQ(results.size(), 1u) << out;
      EXPECT_EQ(text_of(results[0], "outcome"), "ok");
      // The listing itself came back: the command ran in the pane's folder.
      EXPECT_NE(text_of(results[0], "content").find("listed-marker.txt"), std::string::npos)
          << text_of(results[0], "content");
    }
  }
}

// The account's answer says whether results are e-mailed; the turn runs 4 s, sent away.
std::string email_scenario(bool on) {
  return std::string(R"({"http":[{"method":"GET","path":"/v1/me","status":200,"body":"{\"email\":\"ada@example.com\",\"email_results\":)") +
         (on ? "true" : "false") +
         R"(}"},{"method":"POST","path":"/v1/notify/turn-done","status":200,"body":"{\"queued\":true}"}],
  "connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
  {"expect":"turn_start","timeout_ms":30000},{"sleep_ms":4000},
  {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";
}

TEST_F(TurnWiringWindow, ResultEmailFollowsTheAccountPreference) {
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "email_results on" : "email_results off");
    drav::test::FakeRelayOptions o;
    o.scenario_json = email_scenario(on);
    drav::test::FakeRelay relay(o);
    ASSERT_TRUE(relay.started());
    // With the preference off, the wait ends a while after the turn's end, where the e-mail
    // would have been asked for.
    temp_home_.set_env("AFTER_CLOSE", on ? "" : "3");
    const std::string out = run(relay, "{}", "work on it while I am away", "/v1/notify/turn-done", on ? 60 : 20, true);
    ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
    const auto gets = requests(relay, "GET");
    EXPECT_NE(std::find(gets.begin(), gets.end(), "/v1/me"), gets.end()) << out;
    ASSERT_FALSE(relay.received_frames("turn_start").empty()) << out;
    const auto posts = requests(relay, "POST");
    const auto sent = std::count(posts.begin(), posts.end(), "/v1/notify/turn-done");
    EXPECT_EQ(sent, on ? 1 : 0) << out;
  }
}

// Every string inside a JSON value, depth first.
void strings_in(const json::Value& v, std::vector<std::string>& out) {
  if (v.is_string()) out.push_back(v.get<std::string>());
  if (v.is_object() || v.is_array())
    for (const auto& e : v) strings_in(e, out);
}

// "/fix-this-error boom" typed in the prompt box, or "/fix-this-error" alone and its input typed
// into the form that opens above the box: the shipped prompt, filled, is the user's turn; the
// slash command itself never reaches the relay.
TEST_F(TurnWiringWindow, ALibraryPromptSentByNameGoesOutFilled) {
  struct Case {
    const char* typed;
    const char* in_form;  // typed into the form's field, then Enter
    const char* value;
  };
  for (const Case& c : {Case{"/fix-this-error boom", "", "boom"},
                        Case{"/fix-this-error", "segfault in main", "segfault in main"}}) {
    SCOPED_TRACE(c.typed);
    drav::test::FakeRelayOptions o;
    o.scenario_json = R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
      {"expect":"turn_start","timeout_ms":60000},
      {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";
    drav::test::FakeRelay relay(o);
    ASSERT_TRUE(relay.started());
    temp_home_.set_env("THEN_TYPE", c.in_form);
    const std::string out = run(relay, "{}", c.typed, "turn_start", 60);
    ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
    ASSERT_NE(out.find("seen=yes"), std::string::npos) << out;
    const auto starts = relay.received_frames("turn_start");
    ASSERT_EQ(starts.size(), 1u) << out;
    std::vector<std::string> texts;
    strings_in(starts[0], texts);
    const std::string filled = std::string("I get this error:\r\n\r\n") + c.value + "\r\n\r\nFind the root cause and fix it.";
    const bool sent = std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.starts_with(filled); });
    EXPECT_TRUE(sent) << json::write_value_text(starts[0]);
    for (const std::string& t : texts) {
      EXPECT_EQ(t.find("/fix-this-error"), std::string::npos) << t;
      EXPECT_EQ(t.find("{{error}}"), std::string::npos) << t;
    }
  }
}

// The model proposes a rule; the second turn only ends.
constexpr const char* kProposingTurns = R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
  {"expect":"turn_start","timeout_ms":30000},
  {"send":{"type":"tool_request","id":"d1","name":"record_decision","args":"{\"text\":\"Keep the  changelog in sync\\n\"}","deadline_ms":60000}},
  {"expect":"tool_result","match":{"id":"d1"},"timeout_ms":60000},
  {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]},
  {"upgrade":{"status":101,"protocol":"23"},"steps":[
  {"expect":"turn_start","timeout_ms":60000},
  {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";

TEST_F(TurnWiringWindow, KeptProposalTravelsInTheNextTurnStart) {
  drav::test::FakeRelayOptions o;
  o.scenario_json = kProposingTurns;
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  EXPECT_TRUE(drav::settings::save_session("tok-wiring", "ada@example.com"));
  // With the harness log on, settled events go to the journal instead of the turn start.
  const std::string cmd = "RELAY_LOG='" + relay.log_path().string() + "' timeout 260 " +
                          std::string(DRAV_SOURCE_DIR) + "/tests/support/x-run 1280x800x24 bash " +
                          std::string(DRAV_SOURCE_DIR) + "/tests/app/agent/ui/settled_rule_window.sh " +
                          std::string(DRAV_BINARY_DIR) + "/drav " + home().string() +
                          R"( '{"harness":{"log":"off"}}' 'tidy the notes' 'carry on' 2>&1)";
  const std::string out = drav::test::command_output(cmd);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // The note showed the proposal with its link-coloured "Keep this rule"; once kept, the rule
  // is a settled row, whose only link-coloured text is its "◈".
  ASSERT_EQ(out.find("keep=none"), std::string::npos) << out;
  const auto width = [&](const std::string& name) {
    const auto at = out.find(name + "=");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + name.size() + 1);
  };
  EXPECT_GT(width("proposed_width"), 40) << out;
  EXPECT_GE(width("settled_width"), 0) << out;
  EXPECT_LT(width("settled_width"), 16) << out;
  ASSERT_NE(out.find("second=yes"), std::string::npos) << out;

  const auto results = relay.received_frames("tool_result");
  ASSERT_EQ(results.size(), 1u) << out;
  EXPECT_EQ(text_of(results[0], "content"), "Recorded: Keep the  changelog in sync");
  const auto starts = relay.received_frames("turn_start");
  ASSERT_EQ(starts.size(), 2u) << out;
  const auto first = starts[0].find("settled_gestures");
  ASSERT_NE(first, starts[0].end());
  EXPECT_TRUE(first->is_array() && first->empty()) << first->dump();
  const auto second = starts[1].find("settled_gestures");
  ASSERT_NE(second, starts[1].end()) << out;
  ASSERT_TRUE(second->is_array() && second->size() == 1u) << second->dump();
  const json::Value& kept = (*second)[0];
  // The tool's key form: lower case, one space between words; the text as the agent gave it.
  EXPECT_EQ(text_of(kept, "settled"), "decision");
  EXPECT_EQ(text_of(kept, "key"), "keep the changelog in sync");
  EXPECT_EQ(text_of(kept, "text"), "Keep the  changelog in sync");
  EXPECT_EQ(text_of(kept, "state"), "confirmed");
}

// The model lists the tools of a server that only the pane's project defines, once the user has
// turned it on: the turn's tool thread sees the project's own servers, and the turn start says
// MCP sources exist.
constexpr const char* kMcpListingTurn = R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
  {"expect":"turn_start","timeout_ms":30000},
  {"send":{"type":"tool_request","id":"m1","name":"mcp_list_tools","args":"{\"server\":\"projfake\"}","deadline_ms":60000}},
  {"expect":"tool_result","match":{"id":"m1"},"timeout_ms":60000},
  {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";

TEST_F(TurnWiringWindow, TheProjectsOwnMcpServerAnswersTheModel) {
  const std::filesystem::path work = home() / "work";
  std::filesystem::create_directories(work / ".git");
  std::filesystem::create_directories(work / ".drav");
  const std::string fake = std::string(DRAV_SOURCE_DIR) + "/tests/fixtures/mcp/stdio_fake.py";
  std::ofstream(work / ".drav" / "mcp.json")
      << R"({"mcpServers": {"projfake": {"command": "python3", "args": [")" + fake + R"(", "ok"], "env": {"FAKE_TOOLS": "2"}}}})";
  // A server from a repository's own files stays off until the user turns it on.
  const std::string enable = "cd '" + work.string() + "' && '" + std::string(DRAV_BINARY_DIR) +
                             "/drav' mcp enable projfake >'" + (home() / "enable.txt").string() + "' 2>&1 </dev/null";
  ASSERT_EQ(std::system(enable.c_str()), 0) << drav::test::slurp(home() / "enable.txt");
  EXPECT_EQ(drav::test::slurp(home() / "enable.txt"), "mcp projfake is on.\n");
  drav::test::FakeRelayOptions o;
  o.scenario_json = kMcpListingTurn;
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  const std::string out = run(relay, "{}", "which tools does projfake have", "tool_result", 60);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_NE(out.find("seen=yes"), std::string::npos) << out;
  const auto starts = relay.received_frames("turn_start");
  ASSERT_EQ(starts.size(), 1u) << out;
  ASSERT_TRUE(starts[0].contains("gates")) << starts[0].dump();
  EXPECT_EQ(starts[0]["gates"]["mcp"], true) << starts[0]["gates"].dump();
  const auto results = relay.received_frames("tool_result");
  ASSERT_EQ(results.size(), 1u) << out;
  const std::string content = text_of(results[0], "content");
  EXPECT_NE(content.find("\nTools on 'projfake' \xE2\x80\x94 call one with call_mcp_tool(server=\"projfake\""), std::string::npos)
      << content;
  EXPECT_NE(content.find("\"name\": \"tool_001\""), std::string::npos) << content;
}

}  // namespace
