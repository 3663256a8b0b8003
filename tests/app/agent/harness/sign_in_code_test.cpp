/*
 * Draws the sign-in code for two frames, the first in the light theme and the second in the dark,
 * and checks the recorded text, font and colour.
 */
#include "agent/ui/sign_in_code.h"

#include <gtest/gtest.h>

#include "drav/ui/color.h"
#include "drav/ui/painter.h"
#include "support/ui_harness.h"

namespace drav::relay {
namespace {

TEST(SignInCode, LargeInTheAccentOfEachTheme) {
  test::UiHarness ui;
  ui::RecordingPainter rec;
  std::vector<ui::TextShape> light, dark;
  ui::set_theme_mode(1);
  int frame = 0;
  ui.run(2, [&] {
    // Without this the second frame's list would also hold the first frame's shape, and the size
    // check on dark would fail.
    rec.clear();
    draw_sign_in_code("ABCD-EFGH", &rec);
    (frame++ == 0 ? light : dark) = rec.all<ui::TextShape>();
    ui::set_theme_mode(0);  // switched between frames
  });
  ASSERT_EQ(light.size(), 1u);
  ASSERT_EQ(dark.size(), 1u);
  EXPECT_EQ(light[0].text, "ABCD-EFGH");
  EXPECT_EQ(light[0].font, ui::proportional_font(28.0f));
  EXPECT_EQ(light[0].color, ui::rgb(2, 38, 251));
  EXPECT_EQ(dark[0].color, ui::rgb(129, 147, 255));
  EXPECT_EQ(dark[0].font, ui::proportional_font(28.0f));
}

}  // namespace
}  // namespace drav::relay
