// Long lists in the real window, under both renderers: thousands of rows draw in view exactly
// what the same rows draw alone, with no smeared text or stray lines across them.
#include <gtest/gtest.h>

#include <string>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class LongPageWindow : public drav::test::TempHomeTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LongPageWindow, ThousandsOfRowsDrawAsTheRowsInViewDrawAlone) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  const std::string out =
      drav::test::run_window_script("tests/app/window/long_page_window.sh", "drav", home(), 280, GetParam());
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  for (const char* sign : {"cards_long=no", "cards_short=no", "explorer_long=no", "explorer_short=no"})
    EXPECT_EQ(out.find(sign), std::string::npos) << out;
  // Settings → Connectors, 2,000 servers against 8; the explorer, 20,000 files against 40.
  EXPECT_EQ(drav::test::output_number(out, "connectors_diff"), 0) << out;
  EXPECT_EQ(drav::test::output_number(out, "explorer_diff"), 0) << out;
  EXPECT_NE(out.find("done=yes"), std::string::npos) << out;
}

// The compatibility renderer is the default; the GPU one is asked for by name.
INSTANTIATE_TEST_SUITE_P(Renderers, LongPageWindow, ::testing::Values("DRAV_RENDERER=glow", "DRAV_RENDERER=wgpu"));

}  // namespace
