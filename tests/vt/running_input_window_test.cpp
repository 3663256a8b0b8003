// The real window under Xvfb (tests/vt/running_input_window.sh): lines typed in the prompt box
// while a command runs reach it, Ctrl+D ends its input, a password prompt masks the box and
// keeps the secret, the alternate screen moves a command to the live view, the wheel scrolls
// less and man, and PageUp/PageDown page the block list. Read from files the commands wrote
// and from screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/screenshot.h"
#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

using drav::test::Image;

std::string value(const std::string& out, const std::string& key) {
  const std::string mark = "\n" + key + "=";
  const std::size_t at = ("\n" + out).find(mark);
  if (at == std::string::npos) return "<missing>";
  const std::size_t from = at + mark.size() - 1;
  return out.substr(from, out.find('\n', from) - from);
}

bool text_pixel(const unsigned char* p) { return std::max({p[0], p[1], p[2]}) >= 100; }

// Glyph blobs of a strip: runs of columns holding text pixels, each with the rows it spans.
struct Blob {
  int x0, x1, y0, y1;
};
std::vector<Blob> blobs(const Image& img, int x0, int y0, int x1, int y1) {
  std::vector<Blob> out;
  bool open = false;
  for (int x = x0; x < x1; ++x) {
    int top = -1, bottom = -1;
    for (int y = y0; y < y1; ++y)
      if (text_pixel(img.at(x, y))) {
        if (top < 0) top = y;
        bottom = y;
      }
    if (top < 0) {
      open = false;
      continue;
    }
    if (!open) out.push_back(Blob{x, x, top, bottom});
    Blob& b = out.back();
    b.x1 = x;
    b.y0 = std::min(b.y0, top);
    b.y1 = std::max(b.y1, bottom);
    open = true;
  }
  // The caret is a line one or two pixels wide.
  std::erase_if(out, [](const Blob& b) { return b.x1 - b.x0 < 2; });
  return out;
}

int differing_pixels(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (!std::equal(a.at(x, y), a.at(x, y) + 3, b.at(x, y))) ++n;
  return n;
}

class RunningInputWindow : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "less", "man", "tput",
                                        "/usr/bin/python3"}),
              "")
        << "is needed (scripts/install-deps installs it)";
  }
};

TEST_F(RunningInputWindow, TypedLinesReachTheCommandAndTheWheelAndPageKeysScroll) {
  const std::string out =
      drav::test::run_window_script("tests/vt/running_input_window.sh", "drav", home(), 240);
  ASSERT_EQ(value(out, "window"), "yes") << out;
  ASSERT_EQ(value(out, "done"), "yes") << out;

  // Answers typed in the box went to the programs that asked.
  EXPECT_EQ(value(out, "hi"), "hi Bob") << out;
  EXPECT_EQ(value(out, "python"), "42 ") << out;
  EXPECT_EQ(value(out, "python_done"), "0") << out;  // Ctrl+D ended python3
  EXPECT_EQ(value(out, "secret"), "len 14") << out;
  // Ctrl+Z on the emptied box and the newest history entry would each have run the secret.
  EXPECT_EQ(value(out, "leak"), "no") << out;
  // Up reached the program on the alternate screen as a key, not the prompt's history.
  EXPECT_EQ(value(out, "alt"), "$'\\E[A'") << out;
  // Two wheel notches down move less three lines each.
  EXPECT_EQ(value(out, "less_top"), "line 7") << out;
  EXPECT_EQ(value(out, "man_moved"), "yes") << out;

  int w = 0, h = 0, x = 0, y = 0;
  std::istringstream(value(out, "geometry")) >> w >> h >> x >> y;
  ASSERT_GT(w, 400) << out;
  const int left = x + 255, right = x + w - 8;

  // The box's row, between the chip row and the key hints: "Bob" as three glyphs with
  // ascenders, the secret "touch leak.txt" as fourteen bullets, each far lower than a letter.
  const Image name = drav::test::load_png(home() / "name.png");
  const Image secret = drav::test::load_png(home() / "secret.png");
  ASSERT_GT(name.w, 0);
  ASSERT_GT(secret.w, 0);
  const int row0 = y + h - 62, row1 = y + h - 32;
  const auto letters = blobs(name, left, row0, right, row1);
  const auto dots = blobs(secret, left, row0, right, row1);
  ASSERT_EQ(letters.size(), 3u) << out;
  ASSERT_EQ(dots.size(), 14u) << out;
  const int letter_h = letters[0].y1 - letters[0].y0 + 1;
  for (const Blob& d : dots) {
    EXPECT_LT(2 * (d.y1 - d.y0 + 1), letter_h) << "a secret character shows as more than a dot";
    EXPECT_EQ(d.x1 - d.x0, dots[0].x1 - dots[0].x0);
  }

  // PageUp on the empty prompt moved the list off the end of `seq 1 400`; PageDown moved it
  // down again.
  const Image end = drav::test::load_png(home() / "list-end.png");
  const Image up = drav::test::load_png(home() / "list-up.png");
  const Image down = drav::test::load_png(home() / "list-down.png");
  ASSERT_GT(end.w, 0);
  ASSERT_GT(up.w, 0);
  ASSERT_GT(down.w, 0);
  const int list0 = y + 40, list1 = y + h - 110;
  EXPECT_GT(differing_pixels(end, up, left, list0, right, list1), 1000) << "PageUp did not page the list";
  EXPECT_GT(differing_pixels(up, down, left, list0, right, list1), 1000) << "PageDown did not page the list";
}

}  // namespace
