// A feature card in the real window under Xvfb: resting the pointer on a composer chip.
#include <gtest/gtest.h>

#include <string>

#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

class FeatureCardWindow : public drav::test::TempHomeTest {};

TEST_F(FeatureCardWindow, RestingOnTheAttachChipShowsItsCard) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "");
  const std::string out =
      drav::test::run_window_script("tests/feature_info/feature_card_window.sh", "drav", home(), 120);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  const int before = drav::test::output_number(out, "before");
  // 0.2 s into the dwell nothing shows yet; then the card's title comes.
  EXPECT_LE(drav::test::output_number(out, "early"), before + 5) << out;
  EXPECT_GT(drav::test::output_number(out, "after"), before + 30) << out;
  // Inside the card, left of the chip: the card's dark fill.
  EXPECT_NE(out.find("fill=17,17,17"), std::string::npos) << out;
  // Leaving the chip takes the card down.
  EXPECT_LE(drav::test::output_number(out, "gone"), before + 5) << out;
}

}  // namespace
