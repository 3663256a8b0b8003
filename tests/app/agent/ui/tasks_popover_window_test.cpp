// The composer's tasks popover in the real window under Xvfb, against the fake relay: a running
// turn's task list, opened from the chips' task count.
#include <gtest/gtest.h>

#include <string>

#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

class TasksPopoverWindow : public drav::test::TempHomeTest {};

constexpr const char* kTasksScenario = R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
  {"expect":"turn_start","timeout_ms":60000},
  {"send":{"type":"event","ev":"todo","list":{"items":[
    {"content":"Read the build scripts and find where the release tarball gets its version number from","status":"completed"},
    {"content":"Change the version stamping so that tagged builds and untagged builds both carry a readable version","status":"in_progress"},
    {"content":"Run the whole test suite","status":"pending"}],"rev":1,"opened_at":2},"allow_parallel":false}},
  {"send":{"type":"stream","part":"text","text":"Working on it."}},
  {"sleep_ms":120000}]}]})";

// The popover leaves the window under it as it was (its text font no longer outlives it and
// takes the footer's font texture along), and wraps its long tasks inside its 268 points.
TEST_F(TasksPopoverWindow, OpenPopoverWrapsItsTasksAndLeavesTheFooterLegible) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  drav::test::FakeRelayOptions o;
  o.scenario_json = kTasksScenario;
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  ASSERT_TRUE(drav::settings::save_session("tok-tasks", "ada@example.com"));
  const std::string out = drav::test::run_window_script("tests/app/agent/ui/tasks_popover_window.sh", "drav", home(), 200,
                                                          "RELAY_LOG='" + relay.log_path().string() + "'");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_EQ(out.find("tasks_chip=none"), std::string::npos) << out;
  // The footer's chips ("▶▶ Ctrl+Shift+I" ...) with the popover open, against after it closed.
  EXPECT_LE(drav::test::output_number(out, "footer_changed"), 30) << out;
  // Three single-line rows make a popover about 140 high; the two long tasks wrap to more.
  EXPECT_EQ(drav::test::output_value(out, "popover_fill"), "22 22 22") << out;
  EXPECT_GE(drav::test::output_number(out, "popover_height"), 160) << out;
}

}  // namespace
