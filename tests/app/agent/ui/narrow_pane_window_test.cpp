// The agent pane in the real window at its smallest: what the landing, the prompt box and the
// chip row draw must stay inside their own rows.
#include <gtest/gtest.h>

#include <string>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class NarrowPaneWindow : public drav::test::TempHomeTest {};

TEST_F(NarrowPaneWindow, LandingPlaceholderAndChipsKeepToTheirRows) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  const std::string out = drav::test::run_window_script("tests/app/agent/ui/narrow_pane_window.sh", "drav", home(), 180);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_EQ(drav::test::output_value(out, "size"), "560x400") << out;
  ASSERT_NE(drav::test::output_value(out, "box"), "none") << out;
  // The landing's hint rows ("/plan", "/prompts" ...) run past the short body: cut off there,
  // not painted between the body and the prompt box.
  EXPECT_EQ(drav::test::output_number(out, "caps_above_box"), 0) << out;
  // The placeholder is longer than the box is wide: one row, not a second row cut in half.
  EXPECT_EQ(drav::test::output_number(out, "placeholder_runs"), 1) << out;
  // In a 180-point pane the send chip sits on the chips' second line: whole, and above the
  // footer rather than over its hints.
  EXPECT_GE(drav::test::output_number(out, "send_rows"), 15) << out;
  const int footer = drav::test::output_number(out, "footer_line");
  ASSERT_GT(footer, 0) << out;
  EXPECT_LT(drav::test::output_number(out, "send_bottom"), footer) << out;
}

}  // namespace
