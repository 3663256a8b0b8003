// The real window under Xvfb (tests/pane/helper_frames_window.sh): the history popup and the
// Python chip's information card are framed by the dialog frame, each with its own fill,
// one-point outline and rounded corners in the dark theme, read from screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <string>

#include "support/screenshot.h"
#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

using drav::test::Image;
using Rgb = std::array<int, 3>;

Rgb pixel(const Image& im, int x, int y) {
  const unsigned char* p = im.at(x, y);
  return {p[0], p[1], p[2]};
}

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
  int w() const { return x1 - x0 + 1; }
  int h() const { return y1 - y0 + 1; }
};

// The bounds of the pixels in `fill` that were not in it before the window opened.
Box new_fill(const Image& before, const Image& after, Rgb fill) {
  Box b;
  for (int y = 0; y < after.h; ++y)
    for (int x = 0; x < after.w; ++x)
      if (pixel(after, x, y) == fill && pixel(before, x, y) != fill) {
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
      }
  return b;
}

struct FrameCase {
  const char* shot;
  Rgb fill, outline;
  int min_w, min_h;
};

class HelperFramesWindow : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "")
        << "is needed (scripts/install-deps installs it)";
  }
};

TEST_F(HelperFramesWindow, HistoryPopupAndChipCardDrawTheirFrameRows) {
  const std::string out = drav::test::run_window_script("tests/pane/helper_frames_window.sh", "drav", home(), 200);
  ASSERT_EQ(drav::test::output_value(out, "window"), "yes") << out;
  ASSERT_EQ(drav::test::output_value(out, "done"), "yes") << out;
  const Image before = drav::test::load_png(home() / "before.png");
  ASSERT_GT(before.w, 0) << out;
  // Dark theme: the history fill RGB(18,18,18) in the dialog outline RGB(30,30,30); the card
  // in the popup fill RGB(34,34,34) and outline RGB(57,57,57); both with radius 8. The card's
  // contents are 292 wide inside 14-point margins.
  const FrameCase cases[] = {
      {"history.png", {18, 18, 18}, {30, 30, 30}, 420, 90},
      {"card.png", {34, 34, 34}, {57, 57, 57}, 292 + 2 * 14 - 2, 40},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.shot);
    const Image shot = drav::test::load_png(home() / c.shot);
    ASSERT_EQ(shot.w, before.w) << out;
    const Box b = new_fill(before, shot, c.fill);
    ASSERT_FALSE(b.empty()) << "no frame fill appeared";
    EXPECT_GE(b.w(), c.min_w);
    EXPECT_GE(b.h(), c.min_h);
    // The outline runs one pixel outside the fill along each straight edge.
    const int mx = (b.x0 + b.x1) / 2, my = (b.y0 + b.y1) / 2;
    EXPECT_EQ(pixel(shot, mx, b.y0 - 1), c.outline);
    EXPECT_EQ(pixel(shot, mx, b.y1 + 1), c.outline);
    EXPECT_EQ(pixel(shot, b.x0 - 1, my), c.outline);
    EXPECT_EQ(pixel(shot, b.x1 + 1, my), c.outline);
    // Rounded corners: the bounding box's corners keep what lay there before, 8 in is filled.
    for (const auto& [cx, cy, ix, iy] : {std::array<int, 4>{b.x0, b.y0, b.x0 + 8, b.y0 + 8},
                                         std::array<int, 4>{b.x1, b.y0, b.x1 - 8, b.y0 + 8},
                                         std::array<int, 4>{b.x0, b.y1, b.x0 + 8, b.y1 - 8},
                                         std::array<int, 4>{b.x1, b.y1, b.x1 - 8, b.y1 - 8}}) {
      EXPECT_EQ(pixel(shot, cx, cy), pixel(before, cx, cy)) << cx << "," << cy;
      EXPECT_EQ(pixel(shot, ix, iy), c.fill) << ix << "," << iy;
    }
  }
}

}  // namespace
