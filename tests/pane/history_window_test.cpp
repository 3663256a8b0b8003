// The real window under Xvfb (tests/pane/history_window.sh): ArrowUp in the prompt opens the
// history popup with the home folder's shell history above the pane's own commands; the arrows
// walk it, Enter puts the row in the prompt and a second Enter runs it. Read from the file the
// commands wrote and from a screenshot.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/screenshot.h"
#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class HistoryPopupWindow : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert"}), "")
        << "is needed (scripts/install-deps installs it)";
  }
};

TEST_F(HistoryPopupWindow, ArrowUpChoosesAShellHistoryLineThatEnterRuns) {
  const std::string out = drav::test::run_window_script("tests/pane/history_window.sh", "drav", home(), 200);
  ASSERT_EQ(drav::test::output_value(out, "window"), "yes") << out;
  ASSERT_EQ(drav::test::output_value(out, "done"), "yes") << out;
  // The shell history's line ran third; Up then Down chose nothing, so nothing ran after it.
  EXPECT_EQ(drav::test::output_value(out, "lines"), "first second fromhist ") << out;

  // The popup's fill (dark theme) stands above the prompt while it is open.
  int w = 0, h = 0, x = 0, y = 0;
  std::istringstream(drav::test::output_value(out, "geometry")) >> w >> h >> x >> y;
  const drav::test::Image shot = drav::test::load_png(home() / "popup.png");
  ASSERT_GT(shot.w, 0) << out;
  int fill = 0;
  for (int py = y + h / 2; py < y + h - 40; ++py)
    for (int px = x + 260; px < x + w - 20; ++px) {
      const unsigned char* p = shot.at(px, py);
      if (p[0] == 18 && p[1] == 18 && p[2] == 18) ++fill;
    }
  EXPECT_GT(fill, 2000) << "no history popup fill over the lower half of the pane";
}

}  // namespace
