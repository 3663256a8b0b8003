// The settings window's keyboard on its second and third openings in the real window under
// Xvfb: after an Escape with the ring on a page row, and after a click on the window's ×, the
// keys that served the first opening serve again, each press with a ring to show for it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class SettingsReopenWindow : public drav::test::TempHomeTest {};

// Each opening: Tab rings the sidebar, the close button and "Search settings"; "appearance"
// typed then leaves the one page, Down rings its row and Return opens it (the blue fill lands
// where the ring was).
TEST_F(SettingsReopenWindow, EveryOpeningTakesTabTypingAndReturnAsTheFirstDoes) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "tesseract"}), "");
  const std::string out = drav::test::run_window_script("tests/app/settings_view/settings_reopen_window.sh", "drav",
                                                          home(), 300, "DRAV_RELAY_URL=http://127.0.0.1:9");
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("closed_1=yes\n"), std::string::npos) << out;
  EXPECT_NE(out.find("closed_2=yes\n"), std::string::npos) << out;
  for (const std::string n : {"1", "2", "3"}) {
    SCOPED_TRACE("opening " + n);
    for (const char* key : {"sidebar_ring_", "close_ring_", "search_ring_", "filtered_"})
      EXPECT_EQ(drav::test::output_value(out, key + n), "yes") << key << n << "\n" << out;
    // The blue fill sits at most a point inside the row's ring on each side.
    int ring_top = 0, ring_bottom = 0, sel_top = 0, sel_bottom = 0;
    EXPECT_EQ(std::sscanf(drav::test::output_value(out, "ringed_row_" + n).c_str(), "%d %d", &ring_top, &ring_bottom), 2)
        << out;
    EXPECT_EQ(std::sscanf(drav::test::output_value(out, "selected_row_" + n).c_str(), "%d %d", &sel_top, &sel_bottom), 2)
        << out;
    EXPECT_LE(std::abs(sel_top - ring_top), 1) << out;
    EXPECT_LE(std::abs(sel_bottom - ring_bottom), 1) << out;
    EXPECT_NE(drav::test::output_value(out, "page_title_" + n).find("Appearance"), std::string::npos) << out;
  }
}

}  // namespace
