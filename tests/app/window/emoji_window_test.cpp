// A colour emoji printed by a command shows in its block, in colour, in the real window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

namespace fs = std::filesystem;

class EmojiWindow : public drav::test::TempHomeTest {};

TEST_F(EmojiWindow, AnEmojiInABlockIsDrawnInColour) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert"}), "")
      << "missing: run scripts/install-deps";
  const std::string out =
      drav::test::run_window_script("tests/app/window/emoji_window.sh", "drav", home(), 420);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  const int before = drav::test::output_number(out, "yellow_before");
  const int after = drav::test::output_number(out, "yellow_after");
  ASSERT_GE(before, 0) << out;
  // A face of about 15 pixels is mostly yellow; nothing in the empty window is.
  EXPECT_LT(before, 10) << out;
  EXPECT_GT(after, before + 40) << out;
  EXPECT_TRUE(fs::exists(home() / "after.png")) << out;
}

}  // namespace
