// Attached output in the real window under Xvfb (tests/pane/attached_output_window.sh): after
// Ctrl+Up put a command and its output into the prompt, Enter and Shift+Enter hand them to the
// agent, whose turn reaches the fake relay; no line of it runs in the shell, and the hints under
// the prompt say that Enter now goes to the agent. A typed command still runs on Enter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drav/core/json/value.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

namespace json = drav::json;

class AttachedOutputWindow : public drav::test::TempHomeTest {};

TEST_F(AttachedOutputWindow, EnterHandsAttachedOutputToTheAgentAndRunsNoneOfIt) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "tesseract"}), "")
      << "missing: run scripts/install-deps";
  drav::test::FakeRelayOptions o;
  o.scenario_json = R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
    {"expect":"turn_start","timeout_ms":120000},
    {"send":{"type":"stream","part":"text","text":"Read it."}},
    {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  ASSERT_TRUE(drav::test::sign_in_at(temp_home_, relay, "tok-attached"));
  const std::string out = drav::test::run_window_script("tests/pane/attached_output_window.sh", "drav", home(), 300,
                                                        "RELAY_LOG='" + relay.log_path().string() + "'");
  ASSERT_EQ(drav::test::output_value(out, "window"), "yes") << out;
  ASSERT_EQ(drav::test::output_value(out, "done"), "yes") << out;
  for (const std::string key : {"Return", "shift+Return"}) {
    SCOPED_TRACE(key);
    // Before the attach the hint names Ctrl+Enter; after it, a plain Enter. (The reader takes
    // "ctrl" for "ctri" now and then, and the arrow for a sign.)
    const std::string before = drav::test::output_value(out, "hint_before_" + key);
    EXPECT_NE(before.find("ctr"), std::string::npos) << out;
    EXPECT_NE(before.find("to the agent"), std::string::npos) << out;
    const std::string hint = drav::test::output_value(out, "hint_" + key);
    EXPECT_NE(hint.find("to the agent"), std::string::npos) << out;
    EXPECT_EQ(hint.find("ctr"), std::string::npos) << out;
    // No output line ran, and the attached command did not run again.
    EXPECT_EQ(drav::test::output_value(out, "ran_" + key), "no") << out;
    EXPECT_EQ(drav::test::output_number(out, "runs_" + key), key == "Return" ? 1 : 2) << out;
    EXPECT_EQ(drav::test::output_number(out, "turns_" + key), key == "Return" ? 1 : 2) << out;
  }
  // Each turn's message is the attached command and output, as the prompt held them.
  const std::vector<json::Value> starts = relay.received_frames("turn_start");
  ASSERT_EQ(starts.size(), 2u) << out;
  for (const json::Value& start : starts) {
    bool carried = false;
    for (const json::Value& m : start.value("messages", json::Value::array()))
      carried = carried || m.value("content", "").find("echo once >> runs.txt; cat notes.txt\ntouch RAN") !=
                               std::string::npos;
    EXPECT_TRUE(carried) << json::write_value_text(start).substr(0, 3000);
  }
  EXPECT_EQ(drav::test::output_value(out, "typed"), "yes") << out;
}

}  // namespace
