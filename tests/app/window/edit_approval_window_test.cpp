// An edit approval in the real window under Xvfb, against the fake relay: the write_file the
// relay asks for shows its diff card, a click approves it and the file is written.
#include <gtest/gtest.h>

#include <string>

#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

// The relay plays one scripted turn that asks for a file write, while a window script works the
// real program and prints what it saw as key=value lines. The test then checks three sources: that
// output, the file on disk and the relay's log. The session and the relay's address must be set
// before the command runs.
class EditApprovalWindow : public drav::test::TempHomeTest {};

// The args value is JSON inside a JSON string, so it is decoded twice: the raw text's \\n becomes
// \n after the first pass and a real line break after the second. The closing text and turn_end
// come after the awaited tool_result, so the turn cannot finish before the request is answered.
constexpr const char* kScenario = R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
  {"expect":"turn_start","timeout_ms":60000},
  {"send":{"type":"tool_request","id":"w1","name":"write_file",
           "args":"{\"path\":\"notes.txt\",\"content\":\"first line\\nsecond line\\n\"}","deadline_ms":120000}},
  {"expect":"tool_result","match":{"id":"w1"},"timeout_ms":120000},
  {"send":{"type":"stream","part":"text","text":"Wrote it."}},
  {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";

TEST_F(EditApprovalWindow, ClickOnTheDiffCardWritesTheFile) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "");
  drav::test::FakeRelayOptions o;
  o.scenario_json = kScenario;
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  ASSERT_TRUE(drav::settings::save_session("tok-edit", "ada@example.com"));
  // The script's error output is joined to its normal output, so a failed check below prints both.
  const std::string cmd = "RELAY_LOG='" + relay.log_path().string() + "' timeout 200 " + std::string(DRAV_SOURCE_DIR) +
                          "/tests/support/x-run 1280x800x24 bash " + std::string(DRAV_SOURCE_DIR) +
                          "/tests/app/window/edit_approval_window.sh " + std::string(DRAV_BINARY_DIR) + "/drav " +
                          home().string() + " 2>&1";
  const std::string out = drav::test::command_output(cmd);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_GT(drav::test::output_number(out, "diff_pixels"), 50) << out;
  // The file's final content alone would look the same had it been written without approval; this
  // line tells the two apart.
  EXPECT_NE(out.find("file_before=no"), std::string::npos) << "written before the click\n" << out;
  EXPECT_GT(drav::test::output_number(out, "button_pixels"), 100) << out;
  EXPECT_EQ(drav::test::slurp(home() / "work" / "notes.txt"), "first line\nsecond line\n") << out;
  bool answered = false;
  for (const auto& line : relay.log_lines())
    answered |= line.find("tool_result") != std::string::npos && line.find("w1") != std::string::npos;
  EXPECT_TRUE(answered) << out;
}

}  // namespace
