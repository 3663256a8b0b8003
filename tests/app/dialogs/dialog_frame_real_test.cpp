// The framed account menu in the real window under Xvfb: a click on the title bar's account disc
// opens it in the popup fill with its outline and shadow, and Escape closes it.
#include <gtest/gtest.h>

#include <string>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class DialogFrameReal : public drav::test::TempHomeTest {};

TEST_F(DialogFrameReal, TheAccountMenuOpensFramedAndClosesOnEscape) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  const std::string out = drav::test::run_window_script("tests/app/dialogs/account_menu_window.sh", "drav", home(), 240,
                                                          "DRAV_RELAY_URL=http://127.0.0.1:9");
  ASSERT_NE(out.find("before=none\n"), std::string::npos) << out;
  ASSERT_EQ(out.find("menu=none"), std::string::npos) << out;
  // The dark popup outline RGB(57,57,57) beside the fill RGB(34,34,34).
  EXPECT_NE(out.find("outline=57 57 57\n"), std::string::npos) << out;
  // The shadow darkens what lies just below the menu compared with further down.
  const auto grey = [&](const std::string& key) { return drav::test::output_number(out, key); };
  EXPECT_LT(grey("shadow"), grey("beyond")) << out;
  EXPECT_NE(out.find("closed=yes"), std::string::npos) << out;
}

}  // namespace
