/*
 * Checks where secondary windows are placed, how a typed folder becomes a path, and how the
 * settings window and the permissions marker use the disk. The geometry and path tests are pure
 * calls. The store tests need a temporary home and a reset settings store, because opening the
 * settings window copies the stored settings into a view that is edited apart from them.
 */
#include "app/chrome/window_openers.h"

#include "app/app.h"
#include "app/chrome/window_commands.h"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "app/settings/settings_test_env.h"
#include "settings/settings_store.h"

namespace drav::app {
namespace {
namespace fs = std::filesystem;

TEST(WindowOpeners, SecondaryWindowGeometry) {
  struct Case {
    float w, h, whats_new_w, launcher_left, launcher_top;
  };
  // The launcher is centred at a fixed 460, so a 400-wide screen gives (400 - 460) / 2 = -30 and
  // it hangs over both sides. Its top is 18 percent of the height but at least 40: 400 gives 72,
  // while 100 would give 18.
  for (const auto& c : {Case{600, 400, 252, 70, 72}, Case{858, 600, 360, 199, 108}, Case{2000, 1000, 360, 770, 180},
                        Case{400, 100, 168, -30, 40}}) {
    SCOPED_TRACE(c.w);
    const ui::Rect screen{{0, 0}, {c.w, c.h}};
    const auto wn = whats_new_rect(screen);
    EXPECT_FLOAT_EQ(wn.width(), c.whats_new_w);
    EXPECT_FLOAT_EQ(wn.max.x, c.w);
    EXPECT_FLOAT_EQ(wn.min.y, 35);
    const auto tl = tab_config_launcher_rect(screen);
    EXPECT_FLOAT_EQ(tl.width(), 460);
    EXPECT_FLOAT_EQ(tl.min.x, c.launcher_left);
    EXPECT_FLOAT_EQ(tl.min.y, c.launcher_top);
  }
}

TEST(WindowOpeners, ExpandHomePath) {
  const fs::path base = "/work/base", home = "/home/u";
  struct Case {
    const char* text;
    fs::path want;
  };
  // Blanks around the text are dropped, and nothing left means the base folder. Only a lone "~" or
  // a leading "~/" stands for home; "~user/x" and "~\x" are ordinary relative names under the
  // base.
  for (const auto& c : {Case{"", base}, Case{"   ", base}, Case{"~", home}, Case{" ~ ", home},
                        Case{"~/src/app", home / "src/app"}, Case{"~user/x", base / "~user/x"},
                        Case{"~\\x", base / "~\\x"}, Case{"/abs/p", "/abs/p"}, Case{"rel/p", base / "rel/p"}}) {
    EXPECT_EQ(expand_home_path(c.text, base, home), c.want) << c.text;
  }
}

class WindowOpenersStore : public settings::test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    settings::testing::reset_settings_store();
  }
  void TearDown() override { settings::testing::reset_settings_store(); }
};

TEST_F(WindowOpenersStore, PermissionsAckIsWrittenAndErrorsIgnored) {
  const fs::path folder = config() / "nested";
  // The test never creates this folder, so the call has to make it before writing.
  write_permissions_ack(folder);
  std::ifstream in(folder / "permissions_ack");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "1");
  const fs::path blocked = home_ / "file";
  std::ofstream(blocked) << "x";
  write_permissions_ack(blocked / "sub");  // a file in the way: nothing is thrown
  EXPECT_FALSE(fs::exists(blocked / "sub" / "permissions_ack"));
}

TEST_F(WindowOpenersStore, SettingsWindowOpensFreshFromTheFile) {
  App app = App::make();
  auto stored = *settings::settings_snapshot();
  stored.zoom = 1.25f;
  settings::commit_settings(stored);
  // The page number is a position in the settings pages: 3 selects Appearance and 0 selects
  // Account.
  open_settings_window(app, 3);
  ASSERT_TRUE(app.settings_view);
  EXPECT_EQ(app.settings_view->page, SettingsPage::Appearance);
  EXPECT_EQ(app.window.settings_page, std::optional<std::uint32_t>(3));
  EXPECT_FLOAT_EQ(app.settings_view->settings.zoom, 1.25f);
  // An edit that is never saved is gone when the window opens again.
  app.settings_view->settings.zoom = 0.8f;
  open_settings_window(app, 0);
  EXPECT_FLOAT_EQ(app.settings_view->settings.zoom, 1.25f);
  EXPECT_EQ(app.settings_view->page, SettingsPage::Account);
  // A zoom step while it is open shows on its page from the window's next frame.
  run_chrome_window_command(app, "increase_font_size");
  EXPECT_FLOAT_EQ(settings::settings_snapshot()->zoom, 1.5f);
  // Both the edited copy and the base it is compared with have to take the new zoom. If only one
  // moved, the step would look like an unsaved edit.
  adopt_settings_snapshot(*app.settings_view);
  EXPECT_FLOAT_EQ(app.settings_view->settings.zoom, 1.5f);
  EXPECT_FLOAT_EQ(app.settings_view->base.zoom, 1.5f);
}

}  // namespace
}  // namespace drav::app
