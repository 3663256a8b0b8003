// The context records of a prompt in the real window under Xvfb, against the fake relay.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

// Checks what the model is sent by reading the relay's log after the window has closed, not by
// looking at the screen.
class ContextRecordsWindow : public drav::test::TempHomeTest {
 protected:
  // The reminder notes of the turn start whose text holds `prompt`.
  static std::vector<nlohmann::json> notes_of_turn_with(const drav::test::FakeRelay& relay, const std::string& prompt) {
    for (const auto& line : relay.log_lines()) {
      const auto j = nlohmann::json::parse(line);
      // What the app sent is logged as "recv", from the relay's side. The frame itself is a JSON
      // string inside data, which is why it is parsed a second time below.
      if (j.value("event", "") != "recv" || j.value("kind", "") != "text") continue;
      const std::string data = j.value("data", "");
      if (data.find(prompt) == std::string::npos) continue;
      const auto frame = nlohmann::json::parse(data);
      // The first frame that contains the prompt decides. An empty result can mean a turn without
      // reminders or a prompt that never arrived, so the assertions print the script's output as
      // well.
      if (frame.value("type", "") != "turn_start" || !frame.contains("reminders") || frame["reminders"].is_null())
        return {};
      return frame["reminders"]["notes"].get<std::vector<nlohmann::json>>();
    }
    return {};
  }
  static std::vector<nlohmann::json> of_kind(const std::vector<nlohmann::json>& notes, const std::string& kind) {
    std::vector<nlohmann::json> out;
    for (const auto& n : notes)
      if (n.value("kind", "") == kind) out.push_back(n);
    return out;
  }
};

TEST_F(ContextRecordsWindow, TheFolderTheAccountAndAFinishedJobReachTheModel) {
  // Checked first, so that a missing program is named and does not show up as a failed run.
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "");
  drav::test::FakeRelayOptions o;
  // This text is pasted into a string within the scenario's JSON, so its backslashes must survive
  // the raw literal to escape the quotes there. The job ends with code 3 so that the note has a
  // distinct code to report.
  const std::string tool_args = R"({\"command\":\"echo built; exit 3\",\"run_in_background\":true})";
  // One connection for each turn. The first asks for the background command and completes the
  // turn; the second just receives its turn_start and then stays silent, since only what was sent
  // is checked.
  o.scenario_json = R"({"http":[{"method":"GET","path":"/v1/me","status":200,
      "body":"{\"email\":\"ada@example.com\",\"credits_remaining\":30,\"personal_remaining\":5}"}],
    "connections":[
      {"steps":[{"expect":"turn_start","timeout_ms":60000},
        {"send":{"type":"tool_request","id":"t1","name":"run_command","args":")" + tool_args + R"(","deadline_ms":20000}},
        {"expect":"tool_result","match":{"id":"t1"},"timeout_ms":30000},
        {"send":{"type":"stream","part":"text","text":"Started it."}},
        {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]},
      {"steps":[{"expect":"turn_start","timeout_ms":60000},{"sleep_ms":20000}]}]})";
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  // These variables must be set before the command below starts the app, which inherits them.
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  // A value no real system has shows that the shell in the note comes from this variable.
  temp_home_.set_env("SHELL", "/bin/sh-of-the-window-test");
  ASSERT_TRUE(drav::settings::save_session("tok-records", "ada@example.com"));
  // Error output is folded in, so a failure message shows the script's whole output. The timeout
  // ends a run that hangs after 200 s.
  const std::string cmd = "RELAY_LOG='" + relay.log_path().string() + "' timeout 200 " + std::string(DRAV_SOURCE_DIR) +
                          "/tests/support/x-run 1280x800x24 bash " + std::string(DRAV_SOURCE_DIR) +
                          "/tests/app/agent/context_records_window.sh " + std::string(DRAV_BINARY_DIR) + "/drav " +
                          home().string() + " 2>&1";
  const std::string out = drav::test::command_output(cmd);
  ASSERT_NE(out.find("first_sent=yes"), std::string::npos) << out;

  const auto first = notes_of_turn_with(relay, "first prompt of two");
  const auto second = notes_of_turn_with(relay, "second prompt of two");
  ASSERT_FALSE(first.empty()) << out;
  std::string log;
  // Frames can be long, so each log line is cut to keep the failure message readable.
  for (const auto& line : relay.log_lines()) log += line.substr(0, 400) + "\n";
  ASSERT_FALSE(second.empty()) << out << log;
  // Notes that may come with either turn are counted over both, which also catches one that is
  // sent twice.
  std::vector<nlohmann::json> both = first;
  both.insert(both.end(), second.begin(), second.end());

  // The environment goes with the first turn: today's date, the shell, the folder's git text.
  const auto env = of_kind(first, "session_context");
  ASSERT_EQ(env.size(), 1u) << nlohmann::json(first).dump();
  // Keeps the ten characters of the date and drops the newline that follows them.
  EXPECT_EQ(env[0].value("date", ""), drav::test::command_output("date +%F").substr(0, 10));
  EXPECT_EQ(env[0].value("shell", ""), "/bin/sh-of-the-window-test");
  // The instruction file, the servers and the balances arrive in the background: with the
  // first turn, or the second when the first went before they came.
  const auto project = of_kind(both, "project_instructions");
  ASSERT_EQ(project.size(), 1u) << nlohmann::json(both).dump();
  EXPECT_EQ(project[0].value("body", ""), "## " + (home() / "work" / "DRAV.md").string() + "\nUse tabs.");
  const auto mcp = of_kind(both, "mcp_servers");
  ASSERT_EQ(mcp.size(), 1u) << nlohmann::json(both).dump();
  EXPECT_EQ(mcp[0]["names"], nlohmann::json::parse(R"(["alpha","zeta"])"));
  const auto credits = of_kind(both, "credits_low");
  ASSERT_EQ(credits.size(), 1u) << nlohmann::json(both).dump();
  // The two balances from /v1/me are added: 30 + 5 = 35.
  EXPECT_EQ(credits[0].value("remaining", 0), 35);
  // The job the first turn started ended before the second prompt, which reports it once.
  EXPECT_TRUE(of_kind(first, "background_jobs_stopped").empty());
  // Looked for in the second turn alone, as the first turn's notes went out before the job was
  // started.
  const auto jobs = of_kind(second, "background_jobs_stopped");
  ASSERT_EQ(jobs.size(), 1u) << nlohmann::json(second).dump();
  // The line gives the job's number, its exit code and the command as the model wrote it.
  EXPECT_EQ(jobs[0]["lines"], nlohmann::json::parse(R"(["- job 1 exited with code 3: echo built; exit 3"])"));
  EXPECT_EQ(relay.stop(), 0);
}

}  // namespace
