/*
 * Checks that theme mode, font size and colour helpers give the ImGui style and fonts they should.
 * The mode is process-wide: a test sets it, apply_style writes colours and spacing into the
 * harness's context, and the test reads them back from the live style. Font changes take one step
 * more, because the text styles change at once but the atlas follows on the next frame. Tests that
 * need no context check settings and colour arithmetic against fixed values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <imgui.h>

#include "drav/ui/color.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/theme.h"
#include "support/ui_harness.h"

namespace {

using drav::ui::FontFamily;
using drav::ui::FontId;

// Rounds each float channel to the nearest byte, so colours compare exactly. Plain truncation
// could turn 5/255 times 255 into 4 when the product lands just under 5.
drav::ui::Rgba bytes_of(const ImVec4& c) {
  auto b = [](float f) { return std::uint8_t(std::lround(f * 255.0f)); };
  return drav::ui::Rgba{b(c.x), b(c.y), b(c.z), b(c.w)};
}

TEST(ThemeStyle, DarkUntilAModeIsSet) {
  EXPECT_FALSE(drav::ui::is_light_theme());
  drav::ui::set_theme_mode(1);
  EXPECT_TRUE(drav::ui::is_light_theme());
  drav::ui::set_theme_mode(7);  // anything but 1 counts as dark
  EXPECT_FALSE(drav::ui::is_light_theme());
  EXPECT_EQ(drav::ui::themed(drav::ui::rgb(1, 2, 3), drav::ui::rgb(4, 5, 6)), drav::ui::rgb(4, 5, 6));
  // The mode outlives the test, so it goes back to dark for whatever runs next in this process.
  drav::ui::set_theme_mode(0);
}

TEST(ThemeStyle, LightThenDark) {
  drav::test::UiHarness h({.light = true});
  // A reference into the context, so the checks after the second apply_style see the new values
  // without fetching it again.
  const ImGuiStyle& style = ImGui::GetStyle();
  EXPECT_EQ(drav::ui::toolkit_theme(), drav::ui::ToolkitTheme::Light);
  EXPECT_EQ(bytes_of(style.Colors[ImGuiCol_WindowBg]), drav::ui::rgb(245, 245, 246));
  EXPECT_EQ(bytes_of(style.Colors[ImGuiCol_PopupBg]), drav::ui::rgb(245, 245, 246));
  EXPECT_EQ(bytes_of(style.Colors[ImGuiCol_Text]), drav::ui::rgb(23, 24, 27));

  drav::ui::set_theme_mode(0);
  drav::ui::apply_style(h.context(), 15.0f);
  EXPECT_EQ(drav::ui::toolkit_theme(), drav::ui::ToolkitTheme::Dark);
  EXPECT_EQ(bytes_of(style.Colors[ImGuiCol_WindowBg]), drav::ui::rgb(5, 5, 5));
  EXPECT_EQ(bytes_of(style.Colors[ImGuiCol_PopupBg]), drav::ui::rgb(5, 5, 5));
  EXPECT_EQ(bytes_of(style.Colors[ImGuiCol_Text]), drav::ui::rgb(230, 230, 230));
  // Other colours stay the toolkit's standard dark ones.
  ImGuiStyle standard;
  ImGui::StyleColorsDark(&standard);
  EXPECT_EQ(bytes_of(style.Colors[ImGuiCol_Button]), bytes_of(standard.Colors[ImGuiCol_Button]));

  EXPECT_EQ(style.FrameRounding, 4.0f);
  EXPECT_EQ(style.GrabRounding, 4.0f);
  EXPECT_EQ(style.TabRounding, 4.0f);
  EXPECT_EQ(style.ItemSpacing.x, 8.0f);
  EXPECT_EQ(style.ItemSpacing.y, 6.0f);
  EXPECT_EQ(style.FramePadding.x, 10.0f);
  EXPECT_EQ(style.FramePadding.y, 6.0f);
  EXPECT_EQ(style.WindowPadding.x, 8.0f);
  EXPECT_EQ(style.WindowPadding.y, 8.0f);
  EXPECT_EQ(style.IndentSpacing, standard.IndentSpacing);
  EXPECT_FALSE(ImGui::GetIO().FontAllowUserScaling);
}

// In these rows small is four under the body size but not below 9, so 12 gives 9 rather than 8,
// and monospace is one under the body, so 20 gives 19.
TEST(ThemeStyle, TextStylesTable) {
  struct Case {
    float s, small, heading, mono;
  };
  const Case cases[] = {{15, 11, 22, 14}, {12, 9, 17, 11}, {13, 9, 19, 12}, {20, 16, 29, 19},
                        {14, 10, 20, 13}, {16, 12, 23, 15}};
  for (const Case& c : cases) {
    auto t = drav::ui::text_styles_for(c.s);
    EXPECT_EQ(t.body, (FontId{c.s, FontFamily::Proportional})) << c.s;
    EXPECT_EQ(t.button, (FontId{c.s, FontFamily::Proportional})) << c.s;
    EXPECT_EQ(t.small, (FontId{c.small, FontFamily::Proportional})) << c.s;
    EXPECT_EQ(t.heading, (FontId{c.heading, FontFamily::Proportional})) << c.s;
    EXPECT_EQ(t.monospace, (FontId{c.mono, FontFamily::Monospace})) << c.s;
  }
}

TEST(ThemeStyle, ApplyFontSizeChangesTextStylesOnly) {
  drav::test::UiHarness h;
  // A red marker: if apply_font_size rebuilt the whole style, it would be lost.
  ImGui::GetStyle().Colors[ImGuiCol_Button] = ImVec4(1, 0, 0, 1);
  drav::ui::apply_font_size(h.context(), 20.0f);
  EXPECT_EQ(drav::ui::text_style_font(drav::ui::TextStyle::Body).size, 20.0f);
  EXPECT_EQ(drav::ui::text_style_font(drav::ui::TextStyle::Heading).size, 29.0f);
  EXPECT_EQ(bytes_of(ImGui::GetStyle().Colors[ImGuiCol_Button]), drav::ui::rgb(255, 0, 0));
  // The new sizes are baked on the next frame.
  h.run(1, [] {});
  EXPECT_EQ(ImGui::GetIO().FontDefault->FontSize, 20.0f);
}

TEST(ThemeStyle, ZoomInputChangesNoSize) {
  drav::test::UiHarness h;
  float before = 0, after = 0, scale_after = 0;
  h.run(2, [&] { before = ImGui::GetFontSize(); });
  h.wheel(3.0f, ImGuiMod_Ctrl);
  h.chord(ImGuiMod_Ctrl | ImGuiKey_Equal);
  h.chord(ImGuiMod_Ctrl | ImGuiKey_KeypadAdd);
  h.chord(ImGuiMod_Ctrl | ImGuiKey_Minus);
  // Ten frames leave room for ImGui to work through the queued wheel and key events, which it may
  // spread over several frames.
  h.run(10, [&] {
    after = ImGui::GetFontSize();
    scale_after = ImGui::GetCurrentContext() ? ImGui::GetIO().FontGlobalScale : 0;
  });
  EXPECT_EQ(before, 15.0f);
  EXPECT_EQ(after, 15.0f);
  EXPECT_EQ(scale_after, 1.0f);
  EXPECT_EQ(drav::ui::text_style_font(drav::ui::TextStyle::Body).size, 15.0f);
}

// Only System looks at the desktop's preference, and an unknown preference counts as dark.
TEST(ThemeStyle, ResolveThemeSetting) {
  using drav::ui::ThemeSetting;
  EXPECT_EQ(drav::ui::resolve_theme_mode(ThemeSetting::Dark, true), 0);
  EXPECT_EQ(drav::ui::resolve_theme_mode(ThemeSetting::Light, false), 1);
  EXPECT_EQ(drav::ui::resolve_theme_mode(ThemeSetting::System, true), 1);
  EXPECT_EQ(drav::ui::resolve_theme_mode(ThemeSetting::System, false), 0);
  EXPECT_EQ(drav::ui::resolve_theme_mode(ThemeSetting::System, std::nullopt), 0);
}

// First the bus address names a socket that isn't there, then it is unset and the runtime
// directory is missing, so neither way of finding a bus succeeds.
TEST(ThemeStyle, NoSessionBusMeansNoSystemTheme) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/drav-test-bus", 1);
  EXPECT_EQ(drav::ui::system_prefers_light(), std::nullopt);
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("XDG_RUNTIME_DIR", "/nonexistent/drav-runtime", 1);
  EXPECT_EQ(drav::ui::system_prefers_light(), std::nullopt);
}

// Divides each channel by alpha and rounds: 163 * 255 / 217 is about 191.5, so 192. With zero
// alpha there is nothing to divide by, and the result is all zeros.
TEST(ThemeStyle, PremultipliedColoursTable) {
  struct Case {
    std::uint8_t r, g, b, a;
    drav::ui::Rgba want;
  };
  const Case cases[] = {
      {163, 33, 37, 217, {192, 39, 43, 217}},
      {190, 72, 72, 217, {223, 85, 85, 217}},
      {10, 20, 30, 255, {10, 20, 30, 255}},
      {0, 0, 0, 0, {0, 0, 0, 0}},
      {50, 50, 50, 0, {0, 0, 0, 0}},
      {200, 100, 0, 100, {255, 255, 0, 100}},  // out-of-range input saturates
      {64, 32, 0, 128, {128, 64, 0, 128}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drav::ui::premultiplied(c.r, c.g, c.b, c.a), c.want) << int(c.r) << "," << int(c.a);
  }
  EXPECT_EQ(drav::ui::rgb(10, 20, 30).faded(0.5f), (drav::ui::Rgba{10, 20, 30, 128}));
  // Red sits in the lowest byte and alpha in the highest: 10, 20 and 30 are 0x0A, 0x14 and 0x1E.
  EXPECT_EQ(drav::ui::rgb(10, 20, 30).packed(), 0xFF1E140Au);
}

}  // namespace
