// The About page in the real window under Xvfb (tests/app/settings_view/about_page_window.sh):
// found through the settings search and clicked, it shows the product's wordmark artwork, whose
// tile is a square in the dark accent RGB(129,147,255) that no line of text could fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/screenshot.h"
#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class AboutPageWindow : public drav::test::TempHomeTest {};

TEST_F(AboutPageWindow, ShowsTheWordmarkArtwork) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  const std::string out =
      drav::test::run_window_script("tests/app/settings_view/about_page_window.sh", "drav", home(), 200);
  ASSERT_EQ(drav::test::output_value(out, "opened"), "yes") << out;
  ASSERT_EQ(drav::test::output_value(out, "done"), "yes") << out;
  const int page_left = drav::test::output_number(out, "page_right");
  ASSERT_GT(page_left, 0) << out;
  const drav::test::Image shot = drav::test::load_png(home() / "about.png");
  ASSERT_GT(shot.w, 0) << out;
  // The tile's pixels right of the page list, and their bounds.
  int count = 0, x0 = shot.w, x1 = -1, y0 = shot.h, y1 = -1;
  for (int y = 0; y < shot.h; ++y)
    for (int x = page_left; x < shot.w; ++x) {
      const unsigned char* p = shot.at(x, y);
      if (p[0] != 129 || p[1] != 147 || p[2] != 255) continue;
      ++count;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  // The artwork is 720 × 240 with a 170-pixel tile; drawn 64 high the tile is about 45 across,
  // most of it solid around the white prompt mark.
  EXPECT_GE(count, 1200) << out;
  EXPECT_NEAR(x1 - x0 + 1, 45, 6);
  EXPECT_NEAR(y1 - y0 + 1, 45, 6);
}

}  // namespace
