// The provider badge as painted: the lettered fallback in the kind's colour, the accent badge.
#include <gtest/gtest.h>

#include "agent/ui/helpers/provider_mark.h"

#include <imgui.h>

#include "agent/media/icons.h"
#include "drav/ui/color.h"
#include "drav/ui/painter.h"
#include "support/ui_harness.h"

namespace drav::agent {
namespace {

TEST(ProviderMark, FallbackColoursByTheme) {
  ui::set_theme_mode(0);
  EXPECT_EQ(provider_fallback_fill(0), ui::rgb(217, 119, 87));
  EXPECT_EQ(provider_fallback_fill(9), ui::rgb(232, 83, 59));
  ui::set_theme_mode(1);
  EXPECT_EQ(provider_fallback_fill(0), ui::rgb(143, 64, 28));
  EXPECT_EQ(provider_fallback_fill(2), ui::rgb(20, 90, 194));
  ui::set_theme_mode(0);
  EXPECT_EQ(provider_fallback_fill(11), ui::kNoFill);
}

TEST(ProviderMark, AutomaticModeGetsTheAccentSquare) {
  test::UiHarness h;
  ui::set_theme_mode(0);
  ui::RecordingPainter p;
  h.run(1, [&] { paint_provider_mark(p, 255, {50, 50}, 12.0f); });
  const auto rects = p.all<ui::RectShape>();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].rect, (ui::Rect{{44, 44}, {56, 56}}));
  EXPECT_EQ(rects[0].fill, ui::rgb(129, 147, 255).faded(0.22f));
  EXPECT_FALSE(p.all<ui::PolygonShape>().empty());  // the sparkle
}

// The vertex colour of the picture's quad, painted for `kind` into the window's draw list.
std::uint32_t logo_colour(test::UiHarness& h, std::uint8_t kind) {
  std::uint32_t colour = 0;
  h.run(1, [&] {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const int before = dl->VtxBuffer.Size;
    ui::DrawListPainter p(dl);
    paint_provider_mark(p, kind, {50, 50}, 12.0f);
    ASSERT_EQ(dl->VtxBuffer.Size - before, 4);  // one textured quad, no fallback badge
    colour = dl->VtxBuffer[before].col;
  });
  return colour;
}

TEST(ProviderMark, DarkLogosAreTintedWithTheTextColour) {
  test::UiHarness h;
  // Stand-in textures for the brand pictures (the harness has no GL to upload them).
  const IconUploader fake = [](std::string_view, int, int, std::span<const std::uint8_t>) {
    return std::optional<std::uint64_t>(7);
  };
  for (std::string_view brand : {"claude", "openai", "kimi", "grok", "gemini"})
    ASSERT_TRUE(load_agent_icons(fake, brand).has_value()) << brand;
  struct Case {
    std::uint8_t kind;  // claude 0, openai 1, gemini 2, kimi 5, grok 8
    bool light;
    ui::Rgba want;
  };
  const Case cases[] = {
      {1, false, ui::rgb(230, 230, 230)}, {1, true, ui::rgb(23, 24, 27)},  {5, false, ui::rgb(230, 230, 230)},
      {8, true, ui::rgb(23, 24, 27)},     {0, false, ui::rgb(255, 255, 255)}, {2, true, ui::rgb(255, 255, 255)},
  };
  for (const Case& c : cases) {
    ui::set_theme_mode(c.light ? 1 : 0);
    EXPECT_EQ(logo_colour(h, c.kind), c.want.packed()) << int(c.kind) << " light " << c.light;
  }
  ui::set_theme_mode(0);
}

}  // namespace
}  // namespace drav::agent
