/*
 * Drives the permissions setup window frame by frame and checks what its buttons and Escape leave
 * behind. The first test draws the window directly and looks for a started `open` command. The
 * second goes through signed_out_step, so the App flag and the marker file on disk are covered as
 * well. Both find a button by moving the mouse across the window until ImGui reports that button
 * as hovered, then click the spot.
 */
#include "app/chrome/permissions_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/window/frame_steps.h"
#include "settings/data_dirs.h"
#include "support/fake_opener.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

using PermissionsSetup = test::FakeOpenerTest;

TEST_F(PermissionsSetup, OpenPermissionsSettingsStartsNoOpenAndTheWindowStays) {
  fake("open", 0);
  test::UiHarness ui;
  bool open = true;
  // The call stands before `&& open`, so the window is drawn on every frame, and one false result
  // keeps `open` false for the rest of the test.
  const auto frame = [&] { open = show_permissions_setup(false) && open; };
  ui.run_bare(3, frame);
  const ImGuiWindow* w = ImGui::FindWindowByName("##permissions_setup");
  ASSERT_NE(w, nullptr);
  // ImGui hashes a label with the ID of its window as the seed. A button moved into a child window
  // or under a PushID would get another ID, and the scan below would find nothing.
  const ImGuiID button = ImHashStr("Open Permissions Settings", 0, w->ID);
  std::optional<ImVec2> at;
  for (float y = w->Pos.y + w->Size.y - 4; y > w->Pos.y && !at; y -= 4)
    for (float x = w->Pos.x; x < w->Pos.x + w->Size.x * 0.5f && !at; x += 8) {
      ui.move_mouse(x, y);
      ui.run_bare(1, [&] {
        frame();
        if (GImGui->HoveredId == button) at = ImVec2(x, y);
      });
    }
  ASSERT_TRUE(at) << "no button";
  ui.click(at->x, at->y);
  ui.run_bare(4, frame);
  EXPECT_TRUE(open);
  // A started child would have written its arguments by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(args("open").has_value());
}

// Every way of closing writes the marker; a marker that cannot be written still closes.
TEST(PermissionsSetupClosing, EscapeAndGotItWriteTheMarkerAndAnUnwritableOneStillCloses) {
  enum class Way { Escape, GotIt, Unwritable };
  for (Way way : {Way::Escape, Way::GotIt, Way::Unwritable}) {
    SCOPED_TRACE(int(way));
    test::TempHome home;
    const std::filesystem::path marker = settings::config_dir() / "permissions_ack";
    // A folder in the marker's place: writing it fails.
    if (way == Way::Unwritable) std::filesystem::create_directories(marker);
    test::UiHarness ui;
    App app = App::make();
    app.permissions_setup_open = true;
    FrameInput input;
    const auto frame = [&] {
      FrameEnv env{input};
      signed_out_step(app, env);
      // The step runs first, so a key pushed between two runs reaches signed_out_step before
      // begin_frame is called.
      input.begin_frame();
    };
    ui.run_bare(3, frame);
    ASSERT_TRUE(app.permissions_setup_open);
    if (way == Way::Escape) {
      input.push_key_press(Key::Escape, {});
    } else {
      // Unwritable comes here too and closes through the same button as GotIt.
      const ImGuiWindow* w = ImGui::FindWindowByName("##permissions_setup");
      ASSERT_NE(w, nullptr);
      const ImGuiID button = ImHashStr("Got it", 0, w->ID);
      std::optional<ImVec2> at;
      for (float y = w->Pos.y + w->Size.y - 4; y > w->Pos.y && !at; y -= 4)
        for (float x = w->Pos.x; x < w->Pos.x + w->Size.x && !at; x += 8) {
          ui.move_mouse(x, y);
          ui.run_bare(1, [&] {
            frame();
            if (GImGui->HoveredId == button) at = ImVec2(x, y);
          });
        }
      ASSERT_TRUE(at) << "no button";
      ui.click(at->x, at->y);
    }
    ui.run_bare(4, frame);
    EXPECT_FALSE(app.permissions_setup_open);
    if (way == Way::Unwritable) {
      EXPECT_TRUE(std::filesystem::is_directory(marker));
    } else {
      EXPECT_EQ(test::slurp(marker), "1");
    }
  }
}

}  // namespace
}  // namespace drav::app
