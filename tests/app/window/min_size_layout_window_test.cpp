// The window at its minimum size under Xvfb: the review panel's base button keeps its label's
// start, its language bar's message stops short of the Retry button, and the Drive tab's hover
// card holds its lines inside its frame.
#include <gtest/gtest.h>

#include <string>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class MinSizeLayoutWindow : public drav::test::TempHomeTest {};

TEST_F(MinSizeLayoutWindow, ReviewPanelAndDriveCardFitTheSmallestWindow) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3", "git", "tesseract"}), "")
      << "missing: run scripts/install-deps";
  const std::string out = drav::test::run_window_script("tests/app/window/min_size_layout_window.sh", "drav", home(), 300);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_EQ(drav::test::output_value(out, "size"), "560x400") << out;
  // The base button is narrowed and its label cut at the end, not at the start.
  EXPECT_NE(drav::test::output_value(out, "summary_text").find("Uncommitted"), std::string::npos) << out;
  // The no-server message is on the bar, and none of it under "Retry language tools".
  EXPECT_GT(drav::test::output_number(out, "pink_in_bar"), 20) << out;
  EXPECT_EQ(drav::test::output_number(out, "pink_under_retry"), 0) << out;
  // The hover card's name and "edited just now" keep a margin inside its frame.
  ASSERT_NE(drav::test::output_value(out, "card"), "none") << out;
  EXPECT_GE(drav::test::output_number(out, "text_margin_left"), 4) << out;
  EXPECT_GE(drav::test::output_number(out, "text_margin_bottom"), 3) << out;
  EXPECT_EQ(drav::test::output_number(out, "card_spill"), 0) << out;
}

}  // namespace
