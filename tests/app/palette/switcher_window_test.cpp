// The conversation switcher in the real window, reached by its keys.
#include <gtest/gtest.h>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class ConversationSwitcherWindow : public drav::test::TempHomeTest {};

TEST_F(ConversationSwitcherWindow, ChordOpensTheCardAndItsKeysFilterAndClose) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "")
      << "missing: run scripts/install-deps";
  const std::string out = drav::test::run_window_script("tests/app/palette/switcher_window.sh", "drav", home(), 300);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  using drav::test::output_number;
  EXPECT_EQ(output_number(out, "closed_ticks"), 0) << out;
  // Two rows, each with its done tick.
  const int open = output_number(out, "open_ticks");
  EXPECT_GT(open, 0) << out;
  // "zzz" matches no title: no row, no tick; cleared, both come back.
  EXPECT_EQ(output_number(out, "no_match_ticks"), 0) << out;
  EXPECT_EQ(output_number(out, "cleared_ticks"), open) << out;
  EXPECT_EQ(output_number(out, "escaped_ticks"), 0) << out;
}

}  // namespace
