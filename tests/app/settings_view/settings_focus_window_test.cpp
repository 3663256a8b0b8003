// Keyboard focus in the settings window of the real window under Xvfb: the control that shows
// the focus ring is the one that takes typed text and Enter.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class SettingsFocusWindow : public drav::test::TempHomeTest {};

// Down moves the ring onto "Search settings", and the word typed next filters the page list;
// Down then rings the one row left, and Return opens that page only (the window stays open,
// not "Open settings file" or the close button).
TEST_F(SettingsFocusWindow, TheRingedSearchTakesTheWordAndReturnOpensTheRingedRow) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "tesseract"}), "");
  const std::string out = drav::test::run_window_script("tests/app/settings_view/settings_focus_window.sh", "drav",
                                                          home(), 240, "DRAV_RELAY_URL=http://127.0.0.1:9");
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("close_ring=yes\n"), std::string::npos) << out;
  EXPECT_NE(out.find("search_ring=yes\n"), std::string::npos) << out;
  EXPECT_NE(out.find("filtered=yes\n"), std::string::npos) << out;
  const std::string ringed = drav::test::output_value(out, "ringed_row");
  ASSERT_NE(ringed, "none") << out;
  // The blue fill sits one point inside the row on each side, where the ring's wash did.
  int ring_top = 0, ring_bottom = 0, sel_top = 0, sel_bottom = 0;
  ASSERT_EQ(std::sscanf(ringed.c_str(), "%d %d", &ring_top, &ring_bottom), 2) << out;
  const std::string selected = drav::test::output_value(out, "selected_row");
  ASSERT_EQ(std::sscanf(selected.c_str(), "%d %d", &sel_top, &sel_bottom), 2) << out;
  EXPECT_LE(std::abs(sel_top - ring_top), 1) << out;
  EXPECT_LE(std::abs(sel_bottom - ring_bottom), 1) << out;
  EXPECT_EQ(drav::test::output_value(out, "still_selected"), selected) << out;
  EXPECT_NE(drav::test::output_value(out, "page_title").find("Keyboard shortcuts"), std::string::npos) << out;
}

}  // namespace
