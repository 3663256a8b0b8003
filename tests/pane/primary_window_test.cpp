// The real window under Xvfb (tests/pane/primary_window.sh): a selection in the block list is
// offered as the X PRIMARY selection (read with xclip, another X client), and a middle click
// pastes PRIMARY, whoever owns it, at the prompt's caret, into a command reading a line, and
// into a full-screen program (vim in insert mode, checked by the file it saved).
#include <gtest/gtest.h>

#include <string>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class PrimarySelectionWindow : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "xclip", "python3", "vim"}),
              "")
        << "is needed (scripts/install-deps installs it)";
  }
};

TEST_F(PrimarySelectionWindow, ASelectionIsPrimaryAndAMiddleClickPastesIt) {
  const std::string out = drav::test::run_window_script("tests/pane/primary_window.sh", "drav", home(), 240);
  ASSERT_EQ(drav::test::output_value(out, "window"), "yes") << out;
  ASSERT_EQ(drav::test::output_value(out, "done"), "yes") << out;
  // The row dragged over, whole, as another program reads PRIMARY.
  EXPECT_EQ(drav::test::output_value(out, "own_primary"), "marker_word_x") << out;
  // "echo " typed, the middle click, then " > mid_own.txt": the paste went in at the caret.
  EXPECT_EQ(drav::test::output_value(out, "paste_own"), "marker_word_x") << out;
  // xclip's PRIMARY, pasted into the box that answers `read`, then Enter.
  EXPECT_EQ(drav::test::output_value(out, "paste_running"), "got=from_xclip_42") << out;
  // vim saved what the paste typed, plus its own final line feed.
  EXPECT_EQ(drav::test::output_value(out, "paste_full_screen"), "typed_by_paste\\n") << out;
}

}  // namespace
