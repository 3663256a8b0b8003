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

// Agent and terminal panes of 180, 120 and about 60 points beside the tools panel and the Drive
// editor: nothing of a pane is drawn left of it, in the agent pane's header and footer no
// control is drawn over another (each pixel of ink is where a control of the wide pane has it),
// the prompt box and its chips end short of the pane's right edge, and the landing's header
// does not draw its conversation count over "View all".
class NarrowPaneWindowBeside : public NarrowPaneWindow, public ::testing::WithParamInterface<const char*> {};

TEST_P(NarrowPaneWindowBeside, KeepInsideThemselvesWithNoControlOverAnother) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "convert", "python3"}), "");
  const std::string pane = GetParam();
  const std::string out = drav::test::run_window_script("tests/app/agent/ui/narrow_panes_beside_window.sh", "drav",
                                                        home(), 240, "PANE=" + pane);
  ASSERT_NE(out.find("done=yes"), std::string::npos) << out;
  for (const char* sign : {"editor=no", "width_1100=no", "width_1000=no", "width_940=no"})
    ASSERT_EQ(out.find(sign), std::string::npos) << out;
  const struct {
    const char* shot;
    int width;
  } kShots[] = {{"w1000", 180}, {"w940", 120}, {"split", 59}};
  for (const auto& s : kShots) {
    const std::string at = s.shot;
    EXPECT_NEAR(drav::test::output_number(out, at + "_pane"), s.width, 2) << out;
    EXPECT_EQ(drav::test::output_number(out, at + "_outside"), 0) << out;
    if (pane != "agent") {
      EXPECT_EQ(drav::test::output_number(out, at + "_landing_edge_ink"), 0) << out;
      continue;
    }
    EXPECT_EQ(drav::test::output_number(out, at + "_header_stray"), 0) << out;
    EXPECT_EQ(drav::test::output_number(out, at + "_footer_stray"), 0) << out;
    EXPECT_EQ(drav::test::output_number(out, at + "_composer_edge_ink"), 0) << out;
  }
  if (pane == "agent") {
    // The landing lists the saved conversation: at 180 points its count and "View all" do
    // not share their room.
    ASSERT_EQ(out.find("view_all=none"), std::string::npos) << out;
    EXPECT_EQ(drav::test::output_number(out, "w1000_count_over_view_all"), 0) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(Panes, NarrowPaneWindowBeside, ::testing::Values("agent", "terminal"));

}  // namespace
