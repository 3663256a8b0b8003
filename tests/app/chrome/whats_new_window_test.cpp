// The what's-new sheet in the real window under Xvfb: opened from the account menu, its copy
// button fills the X clipboard.
#include <gtest/gtest.h>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class WhatsNewWindow : public drav::test::TempHomeTest {};

TEST_F(WhatsNewWindow, TheMenuOpensTheSheetAndItsCopyPutsTheBareVersionOnTheClipboard) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "xclip", "openbox", "import", "convert", "python3"}), "")
      << "missing: run scripts/install-deps";
  const std::string out = drav::test::run_window_script("tests/app/chrome/whats_new_window.sh", "drav", home(), 420);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_GT(drav::test::output_number(out, "band"), 3000) << out;
  // The version without its leading "v".
  EXPECT_NE(out.find(std::string("clipboard=") + DRAV_VERSION + "\n"), std::string::npos) << out;
  EXPECT_LT(drav::test::output_number(out, "band_closed"), 500) << out;
}

}  // namespace
