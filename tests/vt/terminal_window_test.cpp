// The real window under Xvfb, driven by typed keys (tests/vt/terminal_window.sh): what a
// block shows for `tput sgr0` and for a progress loop redrawn with \r, and less's search
// hits painted inverted in the live terminal view. Read from screenshots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/screenshot.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

namespace fs = std::filesystem;

using drav::test::Image;


struct Box {
  int x0, y0, x1, y1;
};

// Horizontal bands of rows holding text pixels (any channel 100 or more against the dark
// pane), each with its mask of rows.
struct Band {
  int y0, y1;
  std::vector<std::string> mask;
  int left = 1 << 30, right = -1;
  int width() const { return right - left + 1; }
};

std::vector<Band> text_bands(const Image& img, Box box) {
  std::vector<Band> bands;
  bool open = false;
  for (int y = box.y0; y < box.y1; ++y) {
    std::string row(std::size_t(box.x1 - box.x0), '.');
    bool any = false;
    for (int x = box.x0; x < box.x1; ++x) {
      const unsigned char* p = img.at(x, y);
      if (std::max({p[0], p[1], p[2]}) >= 100) {
        row[std::size_t(x - box.x0)] = '#';
        any = true;
      }
    }
    if (any) {
      if (!open) bands.push_back(Band{y, y, {}});
      Band& b = bands.back();
      b.y1 = y + 1;
      b.mask.push_back(row);
      b.left = std::min<int>(b.left, int(row.find('#')));
      b.right = std::max<int>(b.right, int(row.rfind('#')));
      open = true;
    } else {
      open = false;
    }
  }
  return bands;
}

// Rows holding a run of at least `run` pixels of exactly one colour, grouped into bands.
int solid_run_bands(const Image& img, Box box, const std::array<unsigned char, 3>& c, int run) {
  int bands = 0;
  bool open = false;
  for (int y = box.y0; y < box.y1; ++y) {
    int len = 0, best = 0;
    for (int x = box.x0; x < box.x1; ++x) {
      const unsigned char* p = img.at(x, y);
      len = (p[0] == c[0] && p[1] == c[1] && p[2] == c[2]) ? len + 1 : 0;
      best = std::max(best, len);
    }
    const bool hit = best >= run;
    if (hit && !open) ++bands;
    open = hit;
  }
  return bands;
}

class TerminalWindow : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "less", "tput"}), "")
        << "is needed (scripts/install-deps installs it)";
  }
  std::string run() { return drav::test::run_window_script("tests/vt/terminal_window.sh", "drav", home(), 150); }
};

TEST_F(TerminalWindow, BlocksShowWhatATerminalShowsAndLessHitsAreInverted) {
  const std::string out = run();
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_NE(out.find("sgr0=ran"), std::string::npos) << out;
  ASSERT_NE(out.find("progress=ran"), std::string::npos) << out;
  ASSERT_NE(out.find("done=yes"), std::string::npos) << out;
  int w = 0, h = 0, x = 0, y = 0;
  std::istringstream(out.substr(out.find("geometry=") + 9)) >> w >> h >> x >> y;
  ASSERT_GT(w, 400) << out;

  // The pane right of the tab sidebar, below the title bar. Its text bands, top to bottom: per
  // block the folder row, the command and two output lines, then the prompt's rows. Each
  // block prints its line under test and then a plain line that must look the same: "x" after
  // tput sgr0 (no "(B" before it) and "x"; the \r loop's last state and an echoed "3%". No
  // other two neighbouring bands are alike.
  const Image blocks = drav::test::load_screenshot(home() / "blocks.png");
  ASSERT_GT(blocks.w, 0);
  const Box pane{x + 255, y + 40, x + w - 8, y + h - 4};
  const auto bands = text_bands(blocks, pane);
  std::vector<std::size_t> pairs;
  std::string seen;
  for (std::size_t i = 0; i + 1 < bands.size(); ++i) {
    seen += std::to_string(bands[i].y0) + ":" + std::to_string(bands[i].width()) + " ";
    if (bands[i].mask == bands[i + 1].mask) pairs.push_back(i);
  }
  ASSERT_EQ(pairs.size(), 2u) << "bands (top:width): " << seen << "\n" << out;
  const Band& x_line = bands[pairs[0]];
  const Band& percent = bands[pairs[1]];
  EXPECT_LT(x_line.width(), percent.width()) << seen;  // "x" is one cell, "3%" two
  EXPECT_LT(percent.width(), 3 * x_line.width() + 8) << seen;  // not "1%2%3%"
  // The command row above each pair is far wider than its output.
  EXPECT_GT(bands[pairs[0] - 1].width(), 8 * x_line.width()) << seen;
  EXPECT_GT(bands[pairs[1] - 1].width(), 8 * percent.width()) << seen;

  // less: the six lines holding "needle" have their hit filled with the default text colour
  // (dark theme: 230, 230, 230); the status line can add one more.
  const Image less = drav::test::load_screenshot(home() / "less.png");
  ASSERT_GT(less.w, 0);
  EXPECT_GE(solid_run_bands(less, pane, {230, 230, 230}, 24), 4) << out;
  // The fill is less's doing: the blocks above have none.
  EXPECT_EQ(solid_run_bands(blocks, pane, {230, 230, 230}, 24), 0);
}

}  // namespace
