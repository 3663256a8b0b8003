// The command palette in the real window: a fuzzy query reached by the user's keys runs its command.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class PaletteWindow : public drav::test::TempHomeTest {};

TEST_F(PaletteWindow, FuzzyQueryAndEnterRunTheBestCommand) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "")
      << "missing: run scripts/install-deps";
  const std::string out = drav::test::run_window_script("tests/app/window/palette_window.sh", "drav", home(), 300);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // Vertical tabs are on by default; "tvt" ranks "Toggle Vertical Tabs" first and Enter runs it,
  // which stores the switched setting.
  EXPECT_NE(out.find("before=none\n"), std::string::npos) << out;
  // The selected row is filled with the accent, 556 by 30 less its title's glyphs.
  EXPECT_GT(drav::test::output_number(out, "selected_fill"), 556 * 30 / 2) << out;
  const auto after = out.find("after=");
  ASSERT_NE(after, std::string::npos) << out;
  EXPECT_NE(out.find("\"use_vertical_tabs\": false", after), std::string::npos) << out;
}

TEST_F(PaletteWindow, ADriveWorkflowPutsItsCommandInThePromptAndReturnRunsIt) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "")
      << "missing: run scripts/install-deps";
  const std::string out = drav::test::run_window_script("tests/app/window/palette_drive_window.sh", "drav", home(), 300);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // The workflow's "touch zebra_ran" ran in the pane's shell, in its folder.
  EXPECT_NE(out.find("ran=yes"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(home() / "work" / "zebra_ran")) << out;
}

}  // namespace
