// What a command the agent ran in the window leaves behind, even outside its session, ends with
// the window: killed outright, stopped by a signal, or closed.
#include <gtest/gtest.h>

#include <string>

#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class OwnedCommandsWindow : public drav::test::TempHomeTest {};

// Each case gets its own relay and window run: the agent's command leaves a sleep behind, the
// script ends the window in the given way, and the sleep must be gone.
TEST_F(OwnedCommandsWindow, WhatACommandDetachedEndsWithTheWindow) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "pgrep"}), "")
      << "missing: run scripts/install-deps";
  struct Case {
    const char* end;
    // A different length per case tells the sleeps apart, and each lasts over ten minutes, so it
    // does not simply run out during the check.
    const char* sleep;
  };
  for (const Case c : {Case{"kill", "611.25"}, Case{"term", "612.25"}, Case{"close", "613.25"}}) {
    drav::test::FakeRelayOptions o;
    // setsid moves the sleep to a new session, the subshell's & lets the command return at once,
    // and the redirections keep the sleep from holding the command's output open.
    const std::string command = std::string("(setsid sleep ") + c.sleep + " >/dev/null 2>&1 &); echo started";
    // The args are JSON inside a JSON string, and the command is spliced in unescaped, so it must
    // contain no quotes or backslashes.
    o.scenario_json = R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
      {"expect":"turn_start","timeout_ms":60000},
      {"send":{"type":"tool_request","id":"r1","name":"run_command","args":"{\"command\":\")" + command +
                      R"(\"}","deadline_ms":60000}},
      {"expect":"tool_result","match":{"id":"r1"},"timeout_ms":60000},
      {"send":{"type":"stream","part":"text","text":"Done."}},
      {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";
    drav::test::FakeRelay relay(o);
    ASSERT_TRUE(relay.started());
    // Each round's relay has its own port, so the address is set again every time.
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
    temp_home_.set_env("DRAV_DISABLE_CONVO_SYNC", "1");
    ASSERT_TRUE(drav::settings::save_session("tok-owned", "ada@example.com"));
    const std::string out = drav::test::run_window_script(
        "tests/app/window/owned_commands_window.sh", "drav", home(), 240,
        "RELAY_LOG='" + relay.log_path().string() + "' PROMPT='start the sleeper' END=" + c.end + " SLEEP=" + c.sleep);
    ASSERT_NE(out.find("window=yes"), std::string::npos) << c.end << "\n" << out;
    ASSERT_EQ(drav::test::output_value(out, "tool_result"), "yes")
        << c.end << "\n" << out << "\n" << drav::test::slurp(relay.log_path().string());
    // The command ran and its detached sleep outlived it, while the window stayed.
    EXPECT_EQ(drav::test::output_number(out, "left_before"), 1) << c.end << "\n" << out;
    EXPECT_EQ(drav::test::output_number(out, "left_after"), 0) << c.end << "\n" << out;
  }
}

}  // namespace
