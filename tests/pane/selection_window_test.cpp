// The real window under Xvfb (tests/pane/selection_window.sh): drags across the rows of a
// 2,000-line block select the text under the pointer, wherever on the row the drag starts, and
// Ctrl+C copies exactly that text (read back with xclip). The expected texts follow from the
// block's output (`seq -f 'row%04g' 1 2000`, so the lowest row on screen is row2000) and from
// which rows, counted from the bottom of the screen, each drag ran between.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class BlockSelectionWindow : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "xclip", "python3"}), "")
        << "is needed (scripts/install-deps installs it)";
  }
};

// Rows first..last of the output, each "rowNNNN", joined by line feeds written as \n.
std::string rows(int first, int last) {
  std::string out;
  for (int i = first; i <= last; ++i) {
    if (i > first) out += "\\n";
    char name[16];
    std::snprintf(name, sizeof name, "row%04d", i);
    out += name;
  }
  return out;
}

TEST_F(BlockSelectionWindow, ADragInALongBlockCopiesExactlyTheDraggedText) {
  const std::string out = drav::test::run_window_script("tests/pane/selection_window.sh", "drav", home(), 240);
  ASSERT_EQ(drav::test::output_value(out, "window"), "yes") << out;
  ASSERT_EQ(drav::test::output_value(out, "done"), "yes") << out;
  ASSERT_GE(drav::test::output_number(out, "rows_shown"), 12) << out;
  // Pressed beside the 12th row from the bottom (row1989), let go far right on the 4th
  // (row1997): the selection starts at row1989's end, so the copy begins with its line feed.
  // Selecting the whole block instead would copy its command and all 2,000 rows.
  EXPECT_EQ(drav::test::output_value(out, "beside_copy"), "\\n" + rows(1990, 1997)) << out;
  // Pressed on the first character of the 9th row (row1992), let go beside the 6th (row1995).
  EXPECT_EQ(drav::test::output_value(out, "start_copy"), rows(1992, 1995)) << out;
}

}  // namespace
