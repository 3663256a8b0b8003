// The footer's relay pill follows what the relay last did: a relay whose "/health" (and every
// other HTTP request) never answers leaves the start's probe to give up ("relay offline"), but a
// turn that streams from it takes the pill away, and a turn that cannot connect brings it back.
#include <gtest/gtest.h>

#include <string>

#include "support/fake_relay.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class RelayPillWindow : public drav::test::TempHomeTest {};

TEST_F(RelayPillWindow, ThePillFollowsTheTurnsNotTheFirstProbe) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "")
      << "missing: run scripts/install-deps";
  drav::test::FakeRelayOptions o;
  // No HTTP request of any path gets an answer: the probe's "/health" included.
  o.scenario_json = R"({"http":[{"path_prefix":"/","status":200,"body":"ok","delay_ms":600000}],
    "connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
      {"expect":"turn_start","timeout_ms":60000},
      {"send":{"type":"stream","part":"text","text":"Hello there"}},
      {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  ASSERT_TRUE(drav::test::sign_in_at(temp_home_, relay, "tok-pill"));
  const std::string out = drav::test::run_window_script(
      "tests/app/window/relay_pill_window.sh", "drav", home(), 300,
      "RELAY_LOG='" + relay.log_path().string() + "' RELAY_PID=" + std::to_string(relay.pid()) +
          " RELAY_PORT=" + std::to_string(relay.port()));
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // The probe's "/health" never answered: the pill says so before any turn.
  ASSERT_GT(drav::test::output_number(out, "red_before"), 20) << out;
  EXPECT_EQ(out.find("answer_saved=no"), std::string::npos) << out;
  EXPECT_EQ(drav::test::output_number(out, "red_after_turn"), 0) << out;
  EXPECT_EQ(out.find("relay_ended=no"), std::string::npos) << out;
  EXPECT_GT(drav::test::output_number(out, "red_after_failed_turn"), 20) << out;
}

}  // namespace
