// The real window under Xvfb, driven by typed keys (tests/vt/cjk_window.sh): CJK text in a
// block and in vim draws its glyphs, two cells each, so a bar after it lines up with a bar
// after 18 ASCII letters. Read from screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/screenshot.h"
#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

namespace fs = std::filesystem;

using drav::test::Image;


// Terminal palette entries 2 and 1 of the dark theme, (180, 250, 114) and (255, 130, 114),
// at any coverage that still tells them apart from grey text.
bool green(const unsigned char* p) { return p[1] >= 90 && p[1] > p[0] + 25 && p[1] > p[2] + 50; }
bool red(const unsigned char* p) { return p[0] >= 90 && p[0] > p[1] + 30 && p[0] > p[2] + 30; }
bool grey_text(const unsigned char* p) {
  return std::min({p[0], p[1], p[2]}) >= 100 && std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) < 30;
}

struct Region {
  int x0, y0, x1, y1;
};

struct Bar {
  int y0, y1, x;
};

// Bands of rows holding green ink; each band's leftmost green column.
std::vector<Bar> green_bars(const Image& img, Region box) {
  std::vector<Bar> bars;
  bool open = false;
  for (int y = box.y0; y < box.y1; ++y) {
    int left = -1;
    for (int x = box.x0; x < box.x1 && left < 0; ++x)
      if (green(img.at(x, y))) left = x;
    if (left < 0) {
      open = false;
      continue;
    }
    if (!open) bars.push_back(Bar{y, y + 1, left});
    bars.back().y1 = y + 1;
    bars.back().x = std::min(bars.back().x, left);
    open = true;
  }
  return bars;
}

struct Measured {
  std::string problem;
  int bar_gap = 0;         // CJK line's bar x minus the ASCII line's
  float cell = 0;          // from the ASCII line
  float red_cells = 0;     // the red text's extent in cells
  int full_rows = 0;       // rows of the first glyph inked across most of its width
  int full_columns = 0;    // columns inked down most of its height
};

Measured measure(const Image& img, Region box) {
  Measured m;
  const auto bars = green_bars(img, box);
  if (bars.size() != 2) {
    m.problem = "green bars: " + std::to_string(bars.size());
    return m;
  }
  const Bar& cjk = bars[0];
  const Bar& ascii = bars[1];
  m.bar_gap = cjk.x - ascii.x;
  int a_left = box.x1;
  for (int y = ascii.y0; y < ascii.y1; ++y)
    for (int x = box.x0; x < ascii.x; ++x)
      if (grey_text(img.at(x, y))) a_left = std::min(a_left, x);
  m.cell = float(ascii.x - a_left) / 18.0f;
  // The CJK line's rows reach a little above and below its bar.
  const int y0 = cjk.y0 - 3, y1 = cjk.y1 + 3;
  int r_left = box.x1, r_right = -1;
  for (int y = y0; y < y1; ++y)
    for (int x = box.x0; x < cjk.x; ++x)
      if (red(img.at(x, y))) {
        r_left = std::min(r_left, x);
        r_right = std::max(r_right, x);
      }
  if (r_right < 0 || m.cell <= 0) {
    m.problem = "no red text";
    return m;
  }
  m.red_cells = float(r_right - r_left + 1) / m.cell;
  // The first glyph, 日: the columns inked from the red text's left edge on, and their rows.
  auto column_inked = [&](int x) {
    for (int y = y0; y < y1; ++y)
      if (red(img.at(x, y))) return true;
    return false;
  };
  int right = r_left;
  while (right + 1 < cjk.x && column_inked(right + 1)) ++right;
  int top = y1, bottom = -1;
  for (int y = y0; y < y1; ++y)
    for (int x = r_left; x <= right; ++x)
      if (red(img.at(x, y))) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  const int gw = right - r_left + 1, gh = bottom - top + 1;
  for (int y = top; y <= bottom; ++y) {
    int n = 0;
    for (int x = r_left; x <= right; ++x) n += red(img.at(x, y));
    if (n * 10 >= gw * 8) ++m.full_rows;
  }
  for (int x = r_left; x <= right; ++x) {
    int n = 0;
    for (int y = top; y <= bottom; ++y) n += red(img.at(x, y));
    if (n * 10 >= gh * 8) ++m.full_columns;
  }
  return m;
}

class CjkWindow : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "vim"}), "")
        << "is needed (scripts/install-deps installs it)";
    ASSERT_TRUE(fs::exists("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"))
        << "scripts/install-deps installs fonts-noto-cjk";
  }
};

TEST_F(CjkWindow, BlockAndVimDrawCjkTwoCellsPerCharacter) {
  const std::string out = drav::test::run_window_script("tests/vt/cjk_window.sh", "drav", home(), 150);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_NE(out.find("block=ran"), std::string::npos) << out;
  ASSERT_NE(out.find("done=yes"), std::string::npos) << out;
  int w = 0, h = 0, x = 0, y = 0;
  std::istringstream(out.substr(out.find("geometry=") + 9)) >> w >> h >> x >> y;
  ASSERT_GT(w, 400) << out;
  // The pane right of the tab sidebar, below the title bar.
  const Region pane{x + 255, y + 40, x + w - 8, y + h - 4};
  for (const char* shot : {"block.png", "vim.png"}) {
    const Image img = drav::test::load_png(home() / shot);
    ASSERT_GT(img.w, 0) << shot;
    const Measured m = measure(img, pane);
    ASSERT_EQ(m.problem, "") << shot;
    // 日本語 中文 한국어 is 18 cells wide: its bar sits where the ASCII line's does. Drawn
    // one cell per character, or as "?", it would end five cells early.
    EXPECT_LE(std::abs(m.bar_gap), 1) << shot << " cell " << m.cell;
    EXPECT_GT(m.red_cells, 16.0f) << shot;
    EXPECT_LT(m.red_cells, 18.5f) << shot;
    // 日 is a box with a middle stroke: three strokes across, two down. A "?" has none down
    // and at most one across.
    EXPECT_GE(m.full_rows, 3) << shot;
    EXPECT_GE(m.full_columns, 2) << shot;
  }
}

}  // namespace
