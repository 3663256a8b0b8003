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

#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace {

namespace fs = std::filesystem;

struct Image {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return &rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3]; }
};

// The screenshot as binary PPM, through ImageMagick.
Image load(const fs::path& png) {
  Image img;
  const fs::path ppm = fs::path(png).replace_extension(".ppm");
  if (std::system(("convert '" + png.string() + "' '" + ppm.string() + "'").c_str()) != 0) return img;
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> img.w >> img.h >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255) return {};
  img.rgb.resize(std::size_t(img.w) * std::size_t(img.h) * 3);
  in.read(reinterpret_cast<char*>(img.rgb.data()), std::streamsize(img.rgb.size()));
  return img;
}

struct Box {
  int x0, y0, x1, y1;
};

// Horizontal bands of rows holding bright (text-white) pixels, each as its mask of rows.
struct Band {
  int y0, y1;
  std::vector<std::string> mask;
  int left = 1 << 30, right = -1;
};

std::vector<Band> bright_bands(const Image& img, Box box) {
  std::vector<Band> bands;
  bool open = false;
  for (int y = box.y0; y < box.y1; ++y) {
    std::string row(std::size_t(box.x1 - box.x0), '.');
    bool any = false;
    for (int x = box.x0; x < box.x1; ++x) {
      const unsigned char* p = img.at(x, y);
      if (p[0] >= 235 && p[1] >= 235 && p[2] >= 235) {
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
    for (const char* tool : {"xvfb-run", "xdotool", "openbox", "import", "convert", "less", "tput"})
      ASSERT_EQ(std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()), 0)
          << tool << " is needed (scripts/install-deps installs it)";
  }
  std::string run() {
    const std::string server = std::to_string(200 + (::getpid() % 700));
    const std::string cmd = "timeout 150 xvfb-run -a -n " + server + " -s '-screen 0 1280x800x24' bash " +
                            std::string(DRAV_SOURCE_DIR) + "/tests/vt/terminal_window.sh " +
                            std::string(DRAV_BINARY_DIR) + "/drav " + home().string() + " 2>&1";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    std::array<char, 4096> buf{};
    while (std::fgets(buf.data(), buf.size(), p) != nullptr) out += buf.data();
    ::pclose(p);
    return out;
  }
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

  // The pane right of the tab sidebar, below the title bar. Bright bands there: each block's
  // command row and its two output lines (the meta row and the prompt are muted).
  const Image blocks = load(home() / "blocks.png");
  ASSERT_GT(blocks.w, 0);
  const Box pane{x + 255, y + 40, x + w - 8, y + h - 4};
  const auto bands = bright_bands(blocks, pane);
  ASSERT_GE(bands.size(), 6u) << out;
  // The last six: command, "x", "x" (the first after tput sgr0, so no "(B" before it), then
  // command, "3%" (the \r loop's last state), "3%" (echoed).
  const std::size_t k = bands.size() - 6;
  auto same = [](const Band& a, const Band& b) { return a.mask == b.mask; };
  EXPECT_TRUE(same(bands[k + 1], bands[k + 2])) << "tput sgr0 line: " << bands[k + 1].right - bands[k + 1].left + 1
                                                << " px wide, plain x: " << bands[k + 2].right - bands[k + 2].left + 1;
  EXPECT_TRUE(same(bands[k + 4], bands[k + 5])) << "progress line: " << bands[k + 4].right - bands[k + 4].left + 1
                                                << " px wide, echoed 3%: " << bands[k + 5].right - bands[k + 5].left + 1;
  // Both output lines are narrower than their command rows (they are not empty or merged).
  EXPECT_LT(bands[k + 1].right - bands[k + 1].left, (bands[k].right - bands[k].left) / 4);
  EXPECT_LT(bands[k + 4].right - bands[k + 4].left, (bands[k + 3].right - bands[k + 3].left) / 4);

  // less: the six lines holding "needle" have their hit filled with the default text colour
  // (dark theme: 230, 230, 230); the status line can add one more.
  const Image less = load(home() / "less.png");
  ASSERT_GT(less.w, 0);
  EXPECT_GE(solid_run_bands(less, pane, {230, 230, 230}, 24), 4) << out;
  // The fill is less's doing: the blocks above have none.
  EXPECT_EQ(solid_run_bands(blocks, pane, {230, 230, 230}, 24), 0);
}

}  // namespace
