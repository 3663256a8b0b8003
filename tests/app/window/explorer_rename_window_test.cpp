// The explorer's rename in the real window: the typed name replaces the selected stem, and the
// editor open on the file saves to its new name.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class ExplorerRenameWindow : public drav::test::TempHomeTest {};

TEST_F(ExplorerRenameWindow, ATypedNameKeepsTheExtensionAndTheOpenEditorSavesToIt) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "")
      << "missing: run scripts/install-deps";
  const std::string out =
      drav::test::run_window_script("tests/app/window/explorer_rename_window.sh", "drav", home(), 240);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // "notes" was the selection; ".txt" stays.
  EXPECT_EQ(drav::test::output_value(out, "renamed"), "renamed.txt") << out;
  // The editor's save lands in the renamed file, and notes.txt does not come back beside it.
  EXPECT_EQ(drav::test::output_value(out, "after_save"), "renamed.txt") << out;
  EXPECT_EQ(drav::test::output_value(out, "saved_in"), "renamed.txt") << out;
  EXPECT_EQ(drav::test::slurp(home() / "work" / "renamed.txt"), "hello world\n");
  EXPECT_FALSE(std::filesystem::exists(home() / "work" / "notes.txt"));
}

}  // namespace
