// The Drive's workflow card in the real window opens inside the pane its command goes to and
// draws nothing over the other pane or the dividers.
#include <gtest/gtest.h>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class WorkflowCardWindow : public drav::test::TempHomeTest {};

TEST_F(WorkflowCardWindow, TheCardStaysInsideTheFocusedPaneOfASplit) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "python3"}), "")
      << "missing: run scripts/install-deps";
  const std::string out = drav::test::run_window_script("tests/app/window/workflow_card_window.sh", "drav", home(), 240);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_NE(drav::test::output_value(out, "dividers"), "<missing>") << out;
  // The split's new pane, on the right, has the keys: the card is drawn there...
  EXPECT_GT(drav::test::output_number(out, "right"), 2000) << out;
  // ...and not one of its pixels lands in the left pane, on a divider or on the title bar.
  EXPECT_EQ(drav::test::output_number(out, "left"), 0) << out;
  EXPECT_EQ(drav::test::output_number(out, "outside"), 0) << out;
}

}  // namespace
