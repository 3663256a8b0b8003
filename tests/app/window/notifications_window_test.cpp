// The notification centre in the real window under Xvfb, against the fake relay: a turn that
// ends in failure, or that the person stops, is reported by its end text, not as a finished task.
#include <gtest/gtest.h>

#include <string>

#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

class NotificationsWindow : public drav::test::TempHomeTest {
 protected:
  // A turn whose answer streams until the relay is told to cancel, stopped the STOP way.
  std::string run_stopped(const std::string& stop) {
    drav::test::FakeRelayOptions o;
    o.scenario_json = R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
      {"expect":"turn_start","timeout_ms":60000},
      {"repeat":3000,"steps":[{"send":{"type":"stream","part":"text","text":"still going "}},{"sleep_ms":100}]},
      {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";
    drav::test::FakeRelay relay(o);
    EXPECT_TRUE(relay.started());
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
    temp_home_.set_env("DRAV_DISABLE_CONVO_SYNC", "1");
    EXPECT_TRUE(drav::settings::save_session("tok-notify", "ada@example.com"));
    return drav::test::run_window_script("tests/app/window/notifications_end_text_window.sh", "drav", home(), 240,
                                         "RELAY_LOG='" + relay.log_path().string() + "' PROMPT='count the tides' STOP=" +
                                             stop);
  }
};

TEST_F(NotificationsWindow, AFailedTurnsRowShowsHowTheTurnEnded) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "tesseract"}), "")
      << "missing: run scripts/install-deps";
  drav::test::FakeRelayOptions o;
  // The relay ends the turn with an error whose message is "It broke.".
  o.scenario_json = drav::test::slurp(std::string(DRAV_SOURCE_DIR) + "/tests/relay/scenarios/turn_failure.json");
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  temp_home_.set_env("DRAV_DISABLE_CONVO_SYNC", "1");
  ASSERT_TRUE(drav::settings::save_session("tok-notify", "ada@example.com"));
  const std::string out = drav::test::run_window_script("tests/app/window/notifications_end_text_window.sh", "drav", home(),
                                                          240, "RELAY_LOG='" + relay.log_path().string() +
                                                                   "' PROMPT='fix the build'");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_EQ(out.find("prompt_sent=no"), std::string::npos) << out;
  const std::string text = drav::test::output_value(out, "panel_text");
  // The row's title is the tab's, its detail the failed turn's end text.
  EXPECT_NE(text.find("Notifications"), std::string::npos) << out;
  EXPECT_NE(text.find("The turn failed"), std::string::npos) << out;
  EXPECT_NE(text.find("It broke."), std::string::npos) << out;
  EXPECT_EQ(text.find("Task completed"), std::string::npos) << out;
}

// Escape closes the notification centre and nothing behind it: the agent pane keeps its prompt
// instead of going back to the terminal.
TEST_F(NotificationsWindow, EscapeClosesTheCentreAndLeavesThePaneAsItWas) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "")
      << "missing: run scripts/install-deps";
  temp_home_.set_env("DRAV_DISABLE_CONVO_SYNC", "1");
  const std::string out =
      drav::test::run_window_script("tests/app/window/notifications_escape_window.sh", "drav", home(), 180);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_EQ(drav::test::output_value(out, "opened"), "yes") << out;
  EXPECT_EQ(drav::test::output_value(out, "closed"), "yes") << out;
  const int before = drav::test::output_number(out, "prompt_before");
  EXPECT_GT(before, 20) << out;
  EXPECT_EQ(drav::test::output_number(out, "prompt_after"), before) << out;
}

// The stop chip and Escape then Ctrl+C: the row reads as the stop it was.
TEST_F(NotificationsWindow, AStoppedTurnsRowSaysItStoppedBeforeFinishing) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "tesseract"}), "")
      << "missing: run scripts/install-deps";
  for (const std::string stop : {"chip", "escape"}) {
    const std::string out = run_stopped(stop);
    ASSERT_NE(out.find("window=yes"), std::string::npos) << stop << "\n" << out;
    ASSERT_EQ(out.find("prompt_sent=no"), std::string::npos) << stop << "\n" << out;
    EXPECT_NE(out.find("cancelled=yes"), std::string::npos) << "the relay was told to cancel\n" << stop << "\n" << out;
    const std::string text = drav::test::output_value(out, "panel_text");
    EXPECT_NE(text.find("Notifications"), std::string::npos) << stop << "\n" << out;
    EXPECT_NE(text.find("Stopped before finishing."), std::string::npos) << stop << "\n" << out;
    EXPECT_EQ(text.find("Task completed"), std::string::npos) << stop << "\n" << out;
  }
}

}  // namespace
