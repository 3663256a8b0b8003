// The new-tab menu in the real window under Xvfb: opened by the title bar's "+", a right-click
// on a tab config stores it as the default and a second one clears it, the menu staying open.
#include <gtest/gtest.h>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class NewTabMenuWindow : public drav::test::TempHomeTest {};

TEST_F(NewTabMenuWindow, RightClicksOnAConfigSetAndClearTheDefaultMarker) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "")
      << "missing: run scripts/install-deps";
  const std::string out = drav::test::run_window_script("tests/app/tabs/new_tab_menu_window.sh", "drav", home(), 300);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_EQ(out.find("menu=none"), std::string::npos) << out;
  // The marker names the config's file; the menu stays open for the second click.
  EXPECT_NE(out.find("tab_configs/zed.toml\n"), std::string::npos) << out;
  EXPECT_NE(out.find("still_open=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("cleared=yes"), std::string::npos) << out;
}

}  // namespace
