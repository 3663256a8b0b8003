// Keys typed straight after the input that opens a field asking for the keyboard reach that
// field, on two cores that four busy loops share with the window, and none of them reaches the
// pane's prompt meanwhile: the palette's chord, the global-search chord and the model chip's
// click, each followed at once by a word (and the keys that act on it) in one xdotool call.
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
  const std::string out = run("tools");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // "needle" found the line of hello.txt: its hit is highlighted.
  EXPECT_GT(drav::test::output_number(out, "hits"), 20) << out;
  EXPECT_NE(out.find(kNothingLeaked), std::string::npos) << out;
}

TEST_F(FocusHandoverWindow, TheModelChipsClickHandsTheSearchFieldTheWordTypedAtOnce) {
  drav::test::FakeRelayOptions o;
  o.scenario_json = drav::test::slurp(std::string(DRAV_SOURCE_DIR) + "/tests/relay/scenarios/streamed_answer.json");
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  temp_home_.set_env("DRAV_DISABLE_CONVO_SYNC", "1");
  ASSERT_TRUE(drav::settings::save_session("tok-handover", "ada@example.com"));
  const std::string out = run("model", "RELAY_LOG='" + relay.log_path().string() + "'");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // "haiku" left one row, and Ctrl+Shift+Return saved it as the default model.
  EXPECT_NE(out.find("\"default_model_base\":\"claude-haiku-4-5\""), std::string::npos) << out;
  EXPECT_NE(out.find(kNothingLeaked), std::string::npos) << out;
}

}  // namespace
