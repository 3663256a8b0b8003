// The thinking dots end with the turn whatever became of its save: with the conversations'
// folder read-only, a turn the fake relay answers shows its answer and the save warning, and
// no dots are left drawn once it has ended.
#include <gtest/gtest.h>

#include <string>

#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class ThinkingDotsWindow : public drav::test::TempHomeTest {};

TEST_F(ThinkingDotsWindow, TheDotsEndWithATurnThatCouldNotBeSaved) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "unshare"}), "")
      << "missing: run scripts/install-deps";
  drav::test::FakeRelayOptions o;
  o.scenario_json = drav::test::kHelloTurnScenario;
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  ASSERT_TRUE(drav::test::sign_in_at(temp_home_, relay, "tok-dots"));
  const std::string out = drav::test::run_window_script("tests/app/window/thinking_dots_window.sh", "drav", home(),
                                                        240, "RELAY_LOG='" + relay.log_path().string() + "'");
  ASSERT_EQ(drav::test::output_value(out, "ro"), "yes") << out;
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_EQ(out.find("prompt_sent=no"), std::string::npos) << out;
  ASSERT_EQ(out.find("turn_closed=no"), std::string::npos) << out;
  // The turn's saves failed (the warning above its answer says so), and no dots are left.
  EXPECT_GT(drav::test::output_number(out, "save_failures"), 0) << out;
  EXPECT_EQ(drav::test::output_number(out, "dots"), 0) << out;
}

}  // namespace
