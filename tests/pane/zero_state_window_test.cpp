// The empty terminal's card in the real window, in a pane narrower than its rows.
#include <gtest/gtest.h>

#include <string>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class ZeroStateWindow : public drav::test::TempHomeTest {};

// The switch's row in a narrow pane reads as in a wide one ("Hide this panel" is not painted
// over the label, where a click would flip the switch, not hide the card); a click on the
// label's end turns the switch off and the card stays (not written, or written true).
TEST_F(ZeroStateWindow, NarrowPaneShowsTheSwitchLabelAloneAndItsClickLeavesTheCard) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  const std::string out = drav::test::run_window_script("tests/pane/zero_state_window.sh", "drav", home(), 180);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_EQ(drav::test::output_value(out, "size"), "560x680") << out;
  ASSERT_NE(out.find("done=yes"), std::string::npos) << out;
  EXPECT_GT(drav::test::output_number(out, "row_pixels"), 1000) << out;
  EXPECT_LE(drav::test::output_number(out, "row_differences"), 20) << out;
  EXPECT_EQ(drav::test::output_value(out, "autodetect"), "False") << out;
  const std::string help = drav::test::output_value(out, "help_block");
  EXPECT_TRUE(help == "None" || help == "True") << "the click also hid the card\n" << out;
}

}  // namespace
