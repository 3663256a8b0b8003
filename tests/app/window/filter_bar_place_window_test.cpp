// A block's filter bar in the real window opens in its final place: from the press on, every
// read of the screen finds its field at one place (drav on two busy cores, so each frame it
// shows stays long enough to be read); and opened from the menu of a long block whose top lies
// above the pane, the bar comes into view.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class FilterBarPlaceWindow : public drav::test::TempHomeTest {};

TEST_F(FilterBarPlaceWindow, TheBarOpensWhereItStaysAndInView) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "taskset"}), "")
      << "missing: run scripts/install-deps";
  const std::string out =
      drav::test::run_window_script("tests/app/window/filter_bar_place_window.sh", "drav", home(), 240);
  ASSERT_EQ(drav::test::output_value(out, "window"), "yes") << out;
  ASSERT_EQ(drav::test::output_value(out, "done"), "yes") << out;
  // Three seconds of reads saw the field many times, and always at the same place.
  EXPECT_GT(drav::test::output_number(out, "reads"), 20) << out;
  const std::string places = drav::test::output_value(out, "places");
  EXPECT_EQ(std::count(places.begin(), places.end(), ','), 1) << out;
  // No bar on screen before the long block's opens; then its bar is.
  EXPECT_EQ(drav::test::output_value(out, "long_before"), "none") << out;
  EXPECT_EQ(drav::test::output_value(out, "long_bar"), "yes") << out;
}

}  // namespace
