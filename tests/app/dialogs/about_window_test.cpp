#include "app/dialogs/about_text.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include "app/chrome/small_windows.h"
#include "settings/settings_store.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"
#include "version.h"

namespace drav::app {
namespace {

TEST(AboutWindow, PlatformTextNamesTheBuildAndAnEmulation) {
  struct Case {
    std::string_view build;
    std::optional<std::string> native;
    std::string want;
  };
  const Case cases[] = {
      {"x86_64", std::nullopt, "linux \u00b7 x86_64"},
      {"x86_64", "aarch64", "linux \u00b7 x86_64 (emulated on aarch64)"},
      {"ARM64", "x86_64", "linux \u00b7 ARM64 (emulated on x86_64)"},
  };
  for (const Case& c : cases) EXPECT_EQ(build_arch_name(c.build, c.native), c.want);
}

class AboutWindowDrawn : public test::TempHomeTest {};

TEST_F(AboutWindowDrawn, TheCopyButtonCopiesTheSummaryAndTheWindowStays) {
  test::UiHarness ui;
  bool open = true;
  const auto frame = [&] { show_about_window(open, false); };
  ui.run_bare(3, frame);
  const ImGuiWindow* w = ImGui::FindWindowByName("##about_window");
  ASSERT_NE(w, nullptr);
  const ImGuiID copy = ImHashStr("\u29C9##about_copy", 0, w->ID);
  // Finds the copy button by hovering across the window.
  std::optional<ImVec2> at;
  for (float y = w->Pos.y; y < w->Pos.y + w->Size.y && !at; y += 4)
    for (float x = w->Pos.x; x < w->Pos.x + w->Size.x && !at; x += 4) {
      ui.move_mouse(x, y);
      ui.run_bare(1, [&] {
        frame();
        if (GImGui->HoveredId == copy) at = ImVec2(x, y);
      });
    }
  ASSERT_TRUE(at) << "no copy button";
  ui.click(at->x, at->y);
  ui.run_bare(4, frame);
  EXPECT_EQ(ui.clipboard(), "drav v" + std::string(version()) + " \u00b7 Stable channel \u00b7 " + build_arch_name());
  EXPECT_TRUE(open);
  ui.run_bare(1, [&] { show_about_window(open, true); });
  EXPECT_FALSE(open);
}

}  // namespace
}  // namespace drav::app
