// The hand-off from the real window under Xvfb, against the fake relay's account: the
// palette's command on an answered conversation opens the dialog, which confirms itself for
// half an hour; the run is booked and launched, the conversation on disk records it, and the
// done view closes on Escape.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

namespace fs = std::filesystem;

class HandoffWindow : public drav::test::TempHomeTest {};

std::string line_value(const std::string& out, const std::string& key) {
  const auto at = out.find("\n" + key + "=");
  if (at == std::string::npos) return {};
  const auto from = at + key.size() + 2;
  return out.substr(from, out.find('\n', from) - from);
}

TEST_F(HandoffWindow, ThePaletteCommandHandsTheConversationOff) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "");
  nlohmann::json scenario = nlohmann::json::parse(
      drav::test::slurp(std::string(DRAV_SOURCE_DIR) + "/tests/relay/scenarios/streamed_answer.json"));
  scenario["account"] = {{"token", "tok-handoff"},
                         {"create", {{"status", 201},
                                     {"body", {{"id", "job-7"}, {"state", "queued"}, {"deadline", 4102444800LL},
                                               {"running_credits", "3"}}}}}};
  drav::test::FakeRelayOptions o;
  o.scenario_json = scenario.dump();
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  temp_home_.set_env("DRAV_TEST_HANDOFF_CONFIRM", "1800");
  ASSERT_TRUE(drav::settings::save_session("tok-handoff", "ada@example.com"));
  const std::string cmd = "RELAY_LOG='" + relay.log_path().string() + "' PROMPT='hand me off' timeout 250 " +
                          std::string(DRAV_SOURCE_DIR) + "/tests/support/x-run 1280x800x24 bash " +
                          std::string(DRAV_SOURCE_DIR) + "/tests/app/window/handoff_window.sh " +
                          std::string(DRAV_BINARY_DIR) + "/drav " + home().string() + " 2>&1";
  const std::string out = "\n" + drav::test::command_output(cmd);
  ASSERT_EQ(line_value(out, "window"), "yes") << out;
  ASSERT_EQ(line_value(out, "launched"), "yes") << out;
  // The job was booked for the half hour, for the conversation the pane saved.
  bool booked = false;
  for (const std::string& l : relay.log_lines())
    if (l.find(R"("method": "POST", "path": "/v1/jobs",)") != std::string::npos && l.find(R"(\"deadline_secs\":1800)") != std::string::npos)
      booked = true;
  EXPECT_TRUE(booked) << out;
  // The saved conversation carries the run's record.
  bool recorded = false;
  for (const auto& e : fs::recursive_directory_iterator(home(), fs::directory_options::skip_permission_denied))
    if (e.is_regular_file() && e.path().extension() == ".json" &&
        drav::test::slurp(e.path().string()).find("\"job-7\"") != std::string::npos)
      recorded = true;
  EXPECT_TRUE(recorded) << out;
  // The done view's sheet, then the veil's grey once Escape closed it.
  EXPECT_EQ(line_value(out, "sheet"), "#1D1D1D") << out;
  EXPECT_NE(line_value(out, "after_escape"), "#1D1D1D") << out;
  EXPECT_NE(line_value(out, "after_escape"), "") << out;
}

}  // namespace
