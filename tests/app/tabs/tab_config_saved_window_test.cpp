// A tab config made and saved in the real window under Xvfb: the "+" menu lists the saved name
// and launching it runs the saved command, with no workspace refresh in between.
#include <gtest/gtest.h>

#include "settings/data_dirs.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class TabConfigSavedWindow : public drav::test::TempHomeTest {};

TEST_F(TabConfigSavedWindow, AnEditedAndSavedConfigLaunchesWithItsNewNameAndCommands) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "tesseract"}), "")
      << "missing: run scripts/install-deps";
  const std::string out =
      drav::test::run_window_script("tests/app/tabs/tab_config_saved_window.sh", "drav", home(), 300);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_EQ(out.find("menu=none"), std::string::npos) << out;
  ASSERT_NE(drav::test::output_value(out, "first_menu").find("New Tab Config"), std::string::npos) << out;
  EXPECT_EQ(out.find("editor=no"), std::string::npos) << out;
  ASSERT_NE(out.find("created=yes"), std::string::npos) << out;
  EXPECT_EQ(out.find("saved=no"), std::string::npos) << out;
  // The file holds what was typed; the menu lists its name, and its row runs its command.
  const std::string saved = drav::test::slurp(drav::settings::config_dir() / "tab_configs" / "my_tab_config.toml");
  EXPECT_EQ(saved,
            "name = \"Saved garden layout\"\n[[panes]]\nid = \"main\"\ntype = \"terminal\"\ndirectory = \"~\"\n"
            "commands = [\"touch launched-new\"]\n")
      << out;
  const std::string menu = drav::test::output_value(out, "saved_menu");
  EXPECT_NE(menu.find("Saved garden layout"), std::string::npos) << "the saved name is not in the menu\n" << out;
  EXPECT_EQ(menu.find("My Tab Config"), std::string::npos) << out;
  EXPECT_NE(out.find("launched=yes"), std::string::npos) << out;
}

}  // namespace
