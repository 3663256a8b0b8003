/*
 * Checks the About window's platform text, its copy button, and the wordmark picture from embedded
 * PNG to painted rectangle. The window is drawn in a headless harness, with a replaceable uploader
 * standing in for the graphics side. The wordmark tests count decodes and uploads separately,
 * since decoded pixels are kept per theme while an upload may have to be repeated.
 */
#include "app/dialogs/about_text.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include "app/chrome/small_windows.h"
#include "app/dialogs/wordmark.h"
#include "drav/ui/color.h"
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
  // The native name is given only when it differs from the build, and its presence alone adds the
  // "emulated on" part.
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
  // Rebuilds the button's id the way the toolkit does, from the full label with the window's id as
  // seed. It matches only while the label is unchanged and no other id is pushed around the
  // button.
  const ImGuiID copy = ImHashStr("\u29C9##about_copy", 0, w->ID);
  // Finds the copy button by hovering across the window.
  std::optional<ImVec2> at;
  for (float y = w->Pos.y; y < w->Pos.y + w->Size.y && !at; y += 4)
    for (float x = w->Pos.x; x < w->Pos.x + w->Size.x && !at; x += 4) {
      ui.move_mouse(x, y);
      // The hovered id is cleared when a frame begins, so it has to be read inside the frame,
      // after the window has been drawn at the new mouse position.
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
  // A true second argument closes the window through the caller's flag; copying had to leave it
  // open.
  ui.run_bare(1, [&] { show_about_window(open, true); });
  EXPECT_FALSE(open);
}

// The PNG's own header: width and height as four big-endian bytes each, after the signature
// and the IHDR chunk's length and type.
std::pair<unsigned, unsigned> png_size(std::string_view png) {
  auto be = [&](std::size_t at) {
    unsigned v = 0;
    // The cast keeps bytes above 127 from being sign-extended, which would spill ones into the
    // higher bytes of the sum.
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(png[at + i]);
    return v;
  };
  return {be(16), be(20)};
}

TEST_F(AboutWindowDrawn, EachThemesWordmarkIsDecodedOnceAndPaintedCentred) {
  for (bool light : {true, false}) {
    const std::string_view png = wordmark_png(light);
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(png_size(png), (std::pair<unsigned, unsigned>{720, 240}));
    EXPECT_EQ(static_cast<unsigned char>(png[25]), 6u);  // colour type: RGBA
  }
  std::vector<std::pair<int, int>> uploads;
  // Stands in for the texture upload: it checks for four bytes per pixel, records the size, and
  // hands out 101, 102 and so on as texture ids.
  testing::set_wordmark_uploader([&](int w, int h, std::span<const std::uint8_t> rgba) -> std::optional<std::uint64_t> {
    EXPECT_EQ(rgba.size(), std::size_t(w) * std::size_t(h) * 4);
    uploads.emplace_back(w, h);
    return 100 + uploads.size();
  });
  test::UiHarness ui({.light = true});
  bool open = true;
  ui::Rect painted{};
  const auto frame = [&] {
    show_about_window(open, false);
    ImGui::Begin("##probe");
    // The point is the centre and 40 the height. At 720 by 240 the width is 120, so the picture
    // spans 200 ± 60 by 100 ± 20.
    painted = wordmark_texture({200, 100}, 40);
    ImGui::End();
  };
  ui.run_bare(3, frame);
  EXPECT_EQ(testing::wordmark_decodes(), 1);
  EXPECT_EQ(painted, (ui::Rect{{140, 80}, {260, 120}}));  // 120 x 40 for the 3 : 1 picture
  ui::set_theme_mode(0);
  ui.run_bare(3, frame);
  EXPECT_EQ(testing::wordmark_decodes(), 2);
  // Returning to the light theme finds its picture still held, so neither the decode count nor the
  // upload list grows.
  ui::set_theme_mode(1);
  ui.run_bare(3, frame);
  EXPECT_EQ(testing::wordmark_decodes(), 2);
  EXPECT_EQ(uploads, (std::vector<std::pair<int, int>>{{720, 240}, {720, 240}}));
  // An upload that fails leaves the slot empty: nothing painted, and the next frame tries the
  // upload again with the pixels already decoded.
  int tries = 0;
  // Installing an uploader also drops the held pictures and restarts the decode count, which is
  // why one decode is expected below and not three.
  testing::set_wordmark_uploader([&](int, int, std::span<const std::uint8_t>) {
    ++tries;
    return std::optional<std::uint64_t>{};
  });
  ui.run_bare(4, frame);
  // With no texture the result shrinks to an empty rectangle at the requested centre.
  EXPECT_EQ(painted, (ui::Rect{{200, 100}, {200, 100}}));
  EXPECT_GE(tries, 4);
  EXPECT_EQ(testing::wordmark_decodes(), 1);
  testing::set_wordmark_uploader([&](int, int, std::span<const std::uint8_t>) { return std::optional<std::uint64_t>{7}; });
  ui.run_bare(2, frame);
  EXPECT_EQ(painted, (ui::Rect{{140, 80}, {260, 120}}));
  // The uploader is held outside this test, so it is emptied before the lambda's scope ends and
  // later drawing cannot call it.
  testing::set_wordmark_uploader({});
}

}  // namespace
}  // namespace drav::app
