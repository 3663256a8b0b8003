/*
 * Checks the zoom commands, first as plain step functions and then through the settings store,
 * where each command reads the stored zoom and commits the next one. The store tests run in a
 * temporary home, and the store is reset around each of them so that no zoom carries over.
 */
#include "app/chrome/window_commands.h"


#include <gtest/gtest.h>

#include "app/settings/settings_test_env.h"
#include "settings/settings_store.h"

namespace drav::app {
namespace {
namespace fs = std::filesystem;

TEST(WindowCommands, ZoomSteps) {
  struct Case {
    float from, in, out;
  };
  // The steps are 0.8, 0.9, 1.0, 1.1, 1.25 and 1.5, and both ends hold. A value close to a step
  // counts as that step, so 0.895 acts as 0.9; one that is near none, such as 1.3 or 7.0, acts as
  // 1.0.
  for (const auto& c : {Case{1.0f, 1.1f, 0.9f}, Case{1.25f, 1.5f, 1.1f}, Case{1.5f, 1.5f, 1.25f}, Case{0.8f, 0.9f, 0.8f},
                        Case{1.3f, 1.1f, 0.9f}, Case{1.005f, 1.1f, 0.9f}, Case{0.895f, 1.0f, 0.8f},
                        Case{7.0f, 1.1f, 0.9f}}) {
    SCOPED_TRACE(c.from);
    EXPECT_FLOAT_EQ(zoom_in_from(c.from), c.in);
    EXPECT_FLOAT_EQ(zoom_out_from(c.from), c.out);
  }
  EXPECT_FALSE(zoom_change_needed(1.0004f, 1.0f));
  EXPECT_TRUE(zoom_change_needed(1.002f, 1.0f));
}

class WindowCommandsStore : public settings::test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    settings::testing::reset_settings_store();
  }
  void TearDown() override { settings::testing::reset_settings_store(); }
  void store_zoom(float z) {
    auto s = *settings::settings_snapshot();
    s.zoom = z;
    settings::commit_settings(s);
  }
  fs::path file() const { return config() / "settings.json"; }
};

TEST_F(WindowCommandsStore, CommandsStepTheStoredZoom) {
  App app = App::make();
  store_zoom(1.25f);
  run_chrome_window_command(app, "increase_font_size");
  EXPECT_FLOAT_EQ(settings::settings_snapshot()->zoom, 1.5f);
  run_chrome_window_command(app, "decrease_font_size");
  run_chrome_window_command(app, "decrease_font_size");
  EXPECT_FLOAT_EQ(settings::settings_snapshot()->zoom, 1.1f);
  run_chrome_window_command(app, "reset_font_size");
  EXPECT_FLOAT_EQ(settings::settings_snapshot()->zoom, 1.0f);
  EXPECT_FALSE(app.window.settings_page);
  run_chrome_window_command(app, "open_settings");
  EXPECT_EQ(app.window.settings_page, std::optional<std::uint32_t>(0));
}

TEST_F(WindowCommandsStore, ResetNearOneStoresNothing) {
  App app = App::make();
  store_zoom(1.0004f);
  // The write for 1.0004 has to be finished before the file is removed. If it were still pending
  // it could recreate the file and look like a write by the reset.
  settings::flush_settings_writes();
  fs::remove(file());
  run_chrome_window_command(app, "reset_font_size");
  settings::flush_settings_writes();
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_FLOAT_EQ(settings::settings_snapshot()->zoom, 1.0004f);
}

}  // namespace
}  // namespace drav::app
