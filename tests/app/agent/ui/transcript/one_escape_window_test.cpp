// One Escape closes one thing over an agent pane, and the transcript's jump pill stays under a
// window drawn over it, in the real window under Xvfb against the fake relay.
#include <gtest/gtest.h>

#include <string>

#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

// A reply of many short numbered lines, longer than the transcript's view.
std::string long_reply_scenario() {
  std::string reply;
  for (int i = 1; i <= 60; ++i) reply += "line " + std::to_string(i) + " of the reply\\n\\n";
  return std::string(R"({"connections": [{"upgrade": {"status": 101, "protocol": "23"}, "steps": [)"
                     R"({"expect": "turn_start", "timeout_ms": 30000},)"
                     R"({"send": {"type": "stream", "part": "text", "text": ")") +
         reply +
         R"("}},)"
         R"({"send": {"type": "turn_end", "reason": {"reason": "completed"}}}]}]})";
}

class OneEscapeTest : public drav::test::TempHomeTest {
 protected:
  std::string run(const std::string& mode) {
    EXPECT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "xclip"}), "")
        << "missing: run scripts/install-deps";
    drav::test::FakeRelayOptions o;
    o.scenario_json = long_reply_scenario();
    drav::test::FakeRelay relay(o);
    EXPECT_TRUE(relay.started());
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
    temp_home_.set_env("DRAV_DISABLE_CONVO_SYNC", "1");
    EXPECT_TRUE(drav::settings::save_session("tok-escape", "ada@example.com"));
    return drav::test::run_window_script("tests/app/agent/ui/transcript/one_escape_window.sh", "drav", home(), 300,
                                         "RELAY_LOG='" + relay.log_path().string() + "' PROMPT='count lines' MODE=" +
                                             mode);
  }
};

class EscapeClosesOneWindow : public OneEscapeTest {};

// The message's menu, the slash list and the model menu each close at one Escape, and the
// conversation stays open where it was scrolled: the pane neither goes back to the terminal nor
// opens the conversation again (which would start at its end).
TEST_F(EscapeClosesOneWindow, EachPopupOverThePaneTakesItsEscapeAlone) {
  const std::string out = run("escape");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_EQ(out.find("prompt_sent=no"), std::string::npos) << out;
  ASSERT_EQ(out.find("reply=no"), std::string::npos) << out;
  ASSERT_EQ(out.find("scrolled_up=no"), std::string::npos) << out;
  for (const std::string popup : {"message_menu", "slash_list", "model_menu"}) {
    EXPECT_EQ(drav::test::output_value(out, popup + "_open"), "yes") << popup << "\n" << out;
    EXPECT_EQ(drav::test::output_value(out, popup + "_closed"), "yes") << popup << "\n" << out;
    EXPECT_EQ(drav::test::output_value(out, popup + "_conversation"), "yes") << popup << "\n" << out;
  }
  // The slash list covers the jump pill's place at the view's foot: no pill ink shows there.
  EXPECT_EQ(drav::test::output_value(out, "slash_list_pill"), "0") << out;
}

class PillUnderWindowWindow : public OneEscapeTest {};

// The "Select text…" window opened over the jump pill hides it, and a click where the pill is
// goes to the window: the transcript stays where it was and the window keeps the keyboard, so
// Ctrl+A and Ctrl+C then copy its text.
TEST_F(PillUnderWindowWindow, TheWindowHidesThePillAndTakesItsClick) {
  const std::string out = run("pill");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_EQ(out.find("prompt_sent=no"), std::string::npos) << out;
  ASSERT_EQ(out.find("reply=no"), std::string::npos) << out;
  ASSERT_NE(out.find("pill_shown=yes"), std::string::npos) << out;
  ASSERT_NE(out.find("window_open=yes"), std::string::npos) << out;
  EXPECT_EQ(drav::test::output_value(out, "pill_over_window"), "0") << out;
  EXPECT_EQ(drav::test::output_value(out, "pill_place_conversation"), "yes") << out;
  EXPECT_EQ(drav::test::output_value(out, "copied"), "count lines") << out;
}

}  // namespace
