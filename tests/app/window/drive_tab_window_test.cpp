// The Drive tab in the real window: shown by a palette pick, its "+" menu creates a notebook.
#include <gtest/gtest.h>

#include <filesystem>

#include "settings/data_dirs.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class DriveTabWindow : public drav::test::TempHomeTest {};

TEST_F(DriveTabWindow, ThePlusMenusNotebookEntryWritesAnUntitledNotebook) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "")
      << "missing: run scripts/install-deps";
  const std::string out = drav::test::run_window_script("tests/app/window/drive_tab_window.sh", "drav", home(), 300);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("made=yes"), std::string::npos) << out;
  const auto file = drav::settings::user_data_root() / "drive" / "Personal" / "Untitled.notebook.md";
  ASSERT_TRUE(std::filesystem::exists(file)) << out;
  EXPECT_EQ(drav::test::slurp(file), "");
}

TEST_F(DriveTabWindow, TheSearchFieldTakesTheKeysAsSoonAsItOpens) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "")
      << "missing: run scripts/install-deps";
  const std::string out = drav::test::run_window_script("tests/app/window/drive_search_window.sh", "drav", home(), 300);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // Typed into an unfocused field the word reaches the shell instead, no filter hides
  // aardvark, and the clicked row is not wombat.
  EXPECT_EQ(drav::test::output_value(out, "written"), "wombat") << out;
  const auto personal = drav::settings::user_data_root() / "drive" / "Personal";
  EXPECT_EQ(drav::test::slurp(personal / "wombat.notebook.md"), "hi");
  EXPECT_EQ(drav::test::slurp(personal / "aardvark.notebook.md"), "");
}

}  // namespace
