// The Drive row's hover card in the real window sits beside the panel and inside the pane it
// lies over: nothing of it crosses the split's divider.
#include <gtest/gtest.h>

#include <sstream>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class DriveHoverCardWindow : public drav::test::TempHomeTest {};

TEST_F(DriveHoverCardWindow, TheCardKeepsInsideThePaneBesideThePanel) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "python3"}), "")
      << "missing: run scripts/install-deps";
  const std::string out =
      drav::test::run_window_script("tests/app/window/drive_hover_card_window.sh", "drav", home(), 240);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_EQ(out.find("card=no"), std::string::npos) << out;
  int d1 = 0, d2 = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ASSERT_TRUE(std::istringstream(drav::test::output_value(out, "dividers")) >> d1 >> d2) << out;
  ASSERT_TRUE(std::istringstream(drav::test::output_value(out, "box")) >> x0 >> y0 >> x1 >> y1) << out;
  // The card shows over the left pane: its name, its wrapped command and its age.
  EXPECT_GT(drav::test::output_number(out, "left"), 2000) << out;
  EXPECT_GT(y1 - y0, 40) << out;
  // 6 right of the panel's edge, level with the row's top...
  EXPECT_EQ(x0, d1 + 6) << out;
  EXPECT_NEAR(y0, drav::test::output_number(out, "row_top"), 1) << out;
  // ...and ending before the split's divider, with nothing of it on the divider, in the right
  // pane or on the title bar.
  EXPECT_LT(x1, d2 - 1) << out;
  EXPECT_EQ(drav::test::output_number(out, "right"), 0) << out;
  EXPECT_EQ(drav::test::output_number(out, "outside"), 0) << out;
}

}  // namespace
