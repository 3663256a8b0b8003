// The Drive editor in the real window: reached from the command palette, edited by keys and
// saved on its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "settings/data_dirs.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class DriveEditorWindow : public drav::test::TempHomeTest {};

TEST_F(DriveEditorWindow, APaletteNotebookIsEditedWithTheSlashMenuAndSavedByItself) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "")
      << "missing: run scripts/install-deps";
  const std::string out = drav::test::run_window_script("tests/app/window/drive_editor_window.sh", "drav", home(), 300);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // "hi " typed, then "/" replaced by the divider row (Up from the first row wraps to it).
  const auto note = drav::settings::user_data_root() / "drive" / "Personal" / "ops" / "quokka memo.notebook.md";
  EXPECT_EQ(drav::test::slurp(note), "hi ---\n") << out;
}

}  // namespace
