#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

class AgentPaneWindow : public drav::test::TempHomeTest {};

TEST_F(AgentPaneWindow, PromptBoxTakesTypingAndEscapeLeads) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "");
  const std::string cmd = "timeout 120 " + std::string(DRAV_SOURCE_DIR) + "/tests/support/x-run 1280x800x24 bash " +
                          std::string(DRAV_SOURCE_DIR) + "/tests/app/agent/ui/agent_pane_window.sh " +
                          std::string(DRAV_BINARY_DIR) + "/drav " + home().string() + " 2>&1";
  const std::string out = drav::test::command_output(cmd);
  EXPECT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_GT(drav::test::output_number(out, "prompt_box_rows"), 20) << out;
  EXPECT_GT(drav::test::output_number(out, "body_rows"), 100) << out;
  EXPECT_GT(drav::test::output_number(out, "typed_pixels"), 10) << out;
  EXPECT_NE(out.find("left=yes"), std::string::npos) << out;
}

// Typing in the composer: "cp alpha_s" completes from the disk to alpha_source.txt, and only
// that completion makes the copy find its file; the folder chip's list, searched by typing,
// enters a folder named with a command substitution, and the next command runs there.
TEST_F(AgentPaneWindow, ComposerCompletesFromTheDiskAndItsFolderListMovesTheShell) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "bash"}), "")
      << "is needed (scripts/install-deps installs it)";
  const std::string out =
      drav::test::run_window_script("tests/app/agent/ui/composer_helpers_window.sh", "drav", home(), 240);
  ASSERT_EQ(drav::test::output_value(out, "window"), "yes") << out;
  ASSERT_EQ(drav::test::output_value(out, "done"), "yes") << out;
  EXPECT_EQ(drav::test::output_value(out, "copied"), "source") << out;
  EXPECT_EQ(drav::test::output_value(out, "marker"), "zulu $(touch PWNED)/marker.txt") << out;
  EXPECT_EQ(drav::test::output_value(out, "pwned"), "0") << out;
}

}  // namespace
