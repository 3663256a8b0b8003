// Keys typed straight after the input that opens a field asking for the keyboard reach that
// field, on two cores that four busy loops share with the window, and none of them reaches the
// pane's prompt meanwhile: the palette's chord, the global-search chord and a click on the
// model chip, each followed at once by a word (and the keys that act on it).
#include <gtest/gtest.h>

#include <string>

#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class FocusHandoverWindow : public drav::test::TempHomeTest {
 protected:
  std::string run(const std::string& mode, const std::string& env = "") {
    EXPECT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "taskset", "rg"}), "")
        << "missing: run scripts/install-deps";
    return drav::test::run_window_script("tests/app/window/focus_handover_window.sh", "drav", home(), 300,
                                         "HANDOVER_MODE=" + mode + (env.empty() ? "" : " " + env));
  }
  // The agent pane's probe line goes to the fake relay as a turn.
  std::string run_in_agent_pane(const std::string& mode) {
    drav::test::FakeRelayOptions o;
    o.scenario_json = drav::test::slurp(std::string(DRAV_SOURCE_DIR) + "/tests/relay/scenarios/streamed_answer.json");
    drav::test::FakeRelay relay(o);
    EXPECT_TRUE(relay.started());
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
    temp_home_.set_env("DRAV_DISABLE_CONVO_SYNC", "1");
    EXPECT_TRUE(drav::settings::save_session("tok-handover", "ada@example.com"));
    return run(mode, "RELAY_LOG='" + relay.log_path().string() + "'");
  }
};

// The probe's line holds what reached the prompt between "qq" and "zz".
constexpr const char* kNothingLeaked = "leak=qqzz\n";

TEST_F(FocusHandoverWindow, ThePalettesChordHandsItsFieldTheWordTypedAtOnce) {
  const std::string out = run("palette");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // "tvt" whole ranks "Toggle Vertical Tabs" first (vertical tabs are on by default); the
  // Return after it ran that command, which stored the switched setting.
  EXPECT_NE(out.find("\"use_vertical_tabs\": false"), std::string::npos) << out;
  EXPECT_NE(out.find(kNothingLeaked), std::string::npos) << out;
}

TEST_F(FocusHandoverWindow, TheGlobalSearchChordHandsItsFieldTheWordTypedAtOnce) {
  const std::string out = run_in_agent_pane("tools");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_EQ(out.find("panel=none"), std::string::npos) << out;
  // Ctrl+A and "haystack" replaced the first query: ten highlighted lines instead of one.
  const int first = drav::test::output_number(out, "needle_pixels");
  EXPECT_GT(first, 20) << out;
  EXPECT_GT(drav::test::output_number(out, "haystack_pixels"), 5 * first) << out;
  EXPECT_NE(out.find(kNothingLeaked), std::string::npos) << out;
}

// A click on the model chip and "haiku" in the same call: the menu's search takes the word,
// and Ctrl+Shift+Return saves its first row, Haiku, as the default model.
TEST_F(FocusHandoverWindow, TheModelChipsClickHandsTheMenusSearchTheWordTypedAtOnce) {
  const std::string out = run_in_agent_pane("model");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("\"default_model_base\":\"claude-haiku-4-5\""), std::string::npos) << out;
  EXPECT_NE(out.find(kNothingLeaked), std::string::npos) << out;
}

}  // namespace
