/*
 * Runs the built program in a virtual X display through a shell script, then reads the printed
 * markers and pixel row counts to see the panel open and close.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

class ModelPanelWindow : public drav::test::TempHomeTest {};

TEST_F(ModelPanelWindow, ModelChipOpensThePanelAndEscapeClosesIt) {
  // An empty string means every tool was found; otherwise the test stops here and the message
  // names what is missing.
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "");
  // The timeout ends a hung window after 120 seconds, and 2>&1 puts the script's errors into the
  // text shown when a check fails.
  const std::string cmd = "timeout 120 " + std::string(DRAV_SOURCE_DIR) + "/tests/support/x-run 1280x800x24 bash " +
                          std::string(DRAV_SOURCE_DIR) + "/tests/app/agent/ui_menu/model_panel_window.sh " +
                          std::string(DRAV_BINARY_DIR) + "/drav " + home().string() + " 2>&1";
  const std::string out = drav::test::command_output(cmd);
  EXPECT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_LT(drav::test::output_number(out, "panel_rows_before"), 20) << out;
  EXPECT_NE(out.find("opened=yes"), std::string::npos) << out;
  EXPECT_GT(drav::test::output_number(out, "panel_rows_open"), 150) << out;
  EXPECT_NE(out.find("closed=yes"), std::string::npos) << out;
}

}  // namespace
