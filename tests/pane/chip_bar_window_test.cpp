// The real window under Xvfb (tests/pane/chip_bar_window.sh), in a git repository whose branch
// and folder names are shell syntax: the git chip's branch picker and the folder chip's picker,
// driven by clicks and typed searches, run their choices through the pane's real bash, which
// must take each name as one word and run nothing hidden in it.
#include <gtest/gtest.h>

#include <string>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class ChipBarWindow : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "git", "bash"}), "")
        << "is needed (scripts/install-deps installs it)";
  }
};

TEST_F(ChipBarWindow, BranchAndFolderNamesReachTheShellAsOneWord) {
  const std::string out = drav::test::run_window_script("tests/pane/chip_bar_window.sh", "drav", home(), 280);
  ASSERT_EQ(drav::test::output_value(out, "window"), "yes") << out;
  ASSERT_EQ(drav::test::output_value(out, "done"), "yes") << out;
  // Checked out by name, the command substitution untouched; "&" and "|" split nothing.
  EXPECT_EQ(drav::test::output_value(out, "head1"), "x$(touch${IFS}PWNED)") << out;
  EXPECT_EQ(drav::test::output_value(out, "head2"), "feat/a&b|c") << out;
  // A branch that would be read as an option is not run at all.
  EXPECT_EQ(drav::test::output_value(out, "head3"), "feat/a&b|c") << out;
  // The shell went into each folder the picker chose, "~" being the folder of that name.
  EXPECT_EQ(drav::test::output_value(out, "pwds"), "W/a;touch PWNED2|W/it's|W/~|") << out;
  EXPECT_EQ(drav::test::output_value(out, "pwned"), "0") << out;
}

}  // namespace
