// The two shortcut windows in the real window under Xvfb, reached by the user's keys and clicks.
#include <gtest/gtest.h>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class ShortcutWindowsReal : public drav::test::TempHomeTest {};

TEST_F(ShortcutWindowsReal, CtrlSlashDocksTheReferenceAndTheMenuOpensTheSearchableList) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "")
      << "missing: run scripts/install-deps";
  const std::string out =
      drav::test::run_window_script("tests/app/chrome/shortcuts_window.sh", "drav", home(), 420);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  using drav::test::output_number;
  // Thirteen rows of two or three caps, each about 20 by 17, fill the right-hand sheet.
  EXPECT_GT(output_number(out, "caps_open"), output_number(out, "caps_before") + 3000) << out;
  EXPECT_LT(output_number(out, "caps_closed"), output_number(out, "caps_open") / 4) << out;
  // The full list shows every bound chord; "split" leaves two rows of three caps; Escape closes.
  const int before = output_number(out, "list_before");
  const int all = output_number(out, "list_caps");
  const int split = output_number(out, "list_split");
  const int closed = output_number(out, "list_closed");
  ASSERT_GE(before, 0) << out;
  EXPECT_GT(all, before + 6000) << out;
  EXPECT_LT(split, all / 2) << out;
  EXPECT_GT(split, before + 500) << out;
  EXPECT_LT(closed, split) << out;
}

}  // namespace
