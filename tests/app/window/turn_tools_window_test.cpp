// The real window under Xvfb hands agent turns the dispatcher's own tools and the coordination
// tools beside the command, job and file tools.
#include <gtest/gtest.h>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class TurnToolsWindow : public drav::test::TempHomeTest {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so a missing tool is reported by
  // name instead of as a window that never came up.
  void SetUp() override {
    TempHomeTest::SetUp();
    ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox"}), "") << "missing";
  }
};

TEST_F(TurnToolsWindow, RoutingTableHoldsTheBuiltInTools) {
  const std::string out =
      drav::test::run_window_script("tests/app/window/frame_window_tools.sh", "tests/tools/frame-window", home(), 150);
  const auto at = out.find("tools=");
  ASSERT_NE(at, std::string::npos) << out;
  // Takes the text between "tools=" and the line's end and puts a bar on both sides: "tools=a|b"
  // becomes "|a|b|". The first and last names can then be matched like the others, and a name
  // never matches inside a longer one. Without a line end, substr stops at the end of the output.
  const std::string line = "|" + out.substr(at + 6, out.find('\n', at) - at - 6) + "|";
  // The list is a minimum: further tools in the table do not fail the test.
  for (const char* name : {"apply_patch", "await_command", "browser_navigate", "browser_screenshot", "browser_snapshot",
                           "call_mcp_tool", "create_pdf", "delete_file", "desktop_control", "edit_file",
                           "enter_plan_mode", "exit_plan_mode", "glob", "http_request", "list_panes", "mcp_list_tools",
                           "mcp_resources", "open_pane", "process_kill", "process_list", "read_agent", "read_pane",
                           "recall", "record_decision", "remember", "run_command", "send_agent", "send_keys", "skill",
                           "spawn_agent", "update_tasks", "view_image", "web_fetch", "web_search", "write_file",
                           "write_plan", "write_stdin"})
    EXPECT_NE(line.find(std::string("|") + name + "|"), std::string::npos) << name << " in " << line;
}

}  // namespace
