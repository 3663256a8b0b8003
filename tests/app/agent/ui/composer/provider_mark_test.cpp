// The provider badge as painted: the lettered fallback in the kind's colour, the accent badge.
#include <gtest/gtest.h>

#include "agent/ui/provider_mark.h"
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

}  // namespace
}  // namespace drav::agent
