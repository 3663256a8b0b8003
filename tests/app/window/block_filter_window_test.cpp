// A block's filter bar in the real window takes its own height in the list: the block above it
// stays drawn, and the bar's match count stands clear of its field.
#include <gtest/gtest.h>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class BlockFilterWindow : public drav::test::TempHomeTest {};

TEST_F(BlockFilterWindow, TheEarlierBlockStaysDrawnAndTheCountReadableWhileTheBarIsOpen) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "")
      << "missing: run scripts/install-deps";
  const std::string out = drav::test::run_window_script("tests/app/window/block_filter_window.sh", "drav", home(), 240);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // "seq 1 20" with its command: 21 lines, of which the strip above the later block shows most.
  const int before = drav::test::output_number(out, "rows_before");
  ASSERT_GE(before, 15) << out;
  // The bar pushes the earlier block up by its height; a line or two may leave the top.
  EXPECT_GE(drav::test::output_number(out, "rows_open"), before - 3) << out;
  // Its last line ("20") lies just above the later block's command and meta rows.
  const int tail = drav::test::output_number(out, "tail_gap");
  EXPECT_GT(tail, 0) << out;
  EXPECT_LT(tail, 120) << out;
  // The count's digit starts a few points right of the field, not under its edge.
  EXPECT_GE(drav::test::output_number(out, "count_gap"), 4) << out;
}

}  // namespace
