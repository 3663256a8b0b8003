// The real window under Xvfb (tests/pane/clear_window.sh): after `clear`, and after Ctrl+L on
// an empty prompt, the output area shows no row of the earlier blocks (counted from
// screenshots), a new command's block shows again, and the history popup still offers the
// command from before the clear, which then runs again.
#include <gtest/gtest.h>

#include <string>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class ClearViewWindow : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "")
        << "is needed (scripts/install-deps installs it)";
  }
};

TEST_F(ClearViewWindow, ClearAndCtrlLEmptyTheViewAndTheHistoryKeepsTheCommands) {
  const std::string out = drav::test::run_window_script("tests/pane/clear_window.sh", "drav", home(), 240);
  ASSERT_EQ(drav::test::output_value(out, "window"), "yes") << out;
  ASSERT_EQ(drav::test::output_value(out, "done"), "yes") << out;
  // A block shows its header, its command and its output row.
  EXPECT_GE(drav::test::output_number(out, "rows_before"), 2) << out;
  EXPECT_EQ(drav::test::output_number(out, "rows_after_clear"), 0) << out;
  EXPECT_GE(drav::test::output_number(out, "rows_new_block"), 2) << out;
  EXPECT_EQ(drav::test::output_number(out, "rows_after_ctrl_l"), 0) << out;
  // Chosen from the history after both clears, the first command ran a second time.
  EXPECT_EQ(drav::test::output_value(out, "seen"), "before_clear_one\\nbefore_clear_one\\n") << out;
}

}  // namespace
