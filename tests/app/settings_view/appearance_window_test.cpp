// The Features and Appearance rows in the real window under Xvfb: the beta switch reaches
// settings.json and highlights the channel badge, and "Light" in the theme choice is stored and
// turns the window light.
#include <gtest/gtest.h>

#include <string>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class AppearanceWindowReal : public drav::test::TempHomeTest {};

TEST_F(AppearanceWindowReal, BetaSwitchAndLightTheme) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  const std::string out = drav::test::run_window_script("tests/app/settings_view/appearance_window.sh", "drav",
                                                          home(), 240, "DRAV_RELAY_URL=http://127.0.0.1:9");
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("wash_before=none\n"), std::string::npos) << out;
  EXPECT_NE(out.find("beta_updates=True\n"), std::string::npos) << out;
  EXPECT_EQ(drav::test::output_number(out, "badge_below_switch"), 1) << out;
  EXPECT_NE(out.find("theme=light\n"), std::string::npos) << out;
  EXPECT_NE(out.find("page_light=yes\n"), std::string::npos) << out;
}

}  // namespace

namespace {

TEST_F(AppearanceWindowReal, KnowledgeAddRuleWritesTheTemplate) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3", "cmp"}), "");
  const std::string out = drav::test::run_window_script("tests/app/settings_view/knowledge_window.sh", "drav", home(),
                                                          240, "DRAV_RELAY_URL=http://127.0.0.1:9");
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("made=yes\n"), std::string::npos) << out;
  EXPECT_NE(out.find("bytes=151\n"), std::string::npos) << out;
  EXPECT_NE(out.find("template=same\n"), std::string::npos) << out;
  EXPECT_NE(out.find("closed=yes\n"), std::string::npos) << out;
}

}  // namespace

namespace {

TEST_F(AppearanceWindowReal, ShortcutEditorRecordsAndSavesAChord) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  const std::string out = drav::test::run_window_script("tests/app/settings_view/shortcuts_window.sh", "drav", home(),
                                                          240, "DRAV_RELAY_URL=http://127.0.0.1:9");
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("saved=ctrl+K\n"), std::string::npos) << out;
  // Escape during a capture closes the editor, not the window.
  EXPECT_NE(out.find("open_after_escape=yes\n"), std::string::npos) << out;
  EXPECT_NE(out.find("after_escape=ctrl+K\n"), std::string::npos) << out;
}

}  // namespace

namespace {

TEST_F(AppearanceWindowReal, AiSwitchAndProviderKeySave) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  // The key check after the save goes through a proxy on a loopback port nothing answers.
  const std::string out = drav::test::run_window_script(
      "tests/app/settings_view/ai_keys_window.sh", "drav", home(), 240,
      "DRAV_RELAY_URL=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9 "
      "ALL_PROXY=http://127.0.0.1:9 NO_PROXY= no_proxy=");
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("autodetect=False\n"), std::string::npos) << out;
  EXPECT_NE(out.find("stored=nvapi-test-9876\n"), std::string::npos) << out;
  EXPECT_NE(out.find("mode=600\n"), std::string::npos) << out;
}

}  // namespace
