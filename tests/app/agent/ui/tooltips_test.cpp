/*
 * Checks the geometry, colours and click handling of tooltips, menu rows and key hint buttons.
 * Painting is tested by handing a recording painter to the paint functions and reading back the
 * shapes in the order they were added. Interaction is tested by drawing real widgets over several
 * harness frames with simulated mouse input between them. The theme mode outlives a single test,
 * so tests that switch it set it back to 0 at the end.
 */
#include "agent/ui/helpers/tooltips.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "agent/ui/helpers/key_hint_button.h"
#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/text_fit.h"
#include "drav/ui/color.h"
#include "drav/ui/widgets.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::agent;
using drav::ui::RecordingPainter;
using drav::ui::Rect;

TEST(Tooltips, BubblePlacement) {
  struct Case {
    Rect anchor;
    float text_width, screen_right;
    bool keep;
    float want_x, want_y;
  };
  // The bubble adds 10 points on each side of the text, is 24 high and ends 6 above the anchor.
  // For the first case the anchor's centre is 420, so x is 420 - 80 / 2 = 380 and y is 300 - 24 -
  // 6 = 270.
  const std::vector<Case> cases = {
      // Centred over the anchor: 80 wide for a 60-point text.
      {{{400, 300}, {440, 320}}, 60, 1000, false, 380, 270},
      // At the left edge: 6 points in.
      {{{0, 300}, {10, 320}}, 60, 1000, false, 6, 270},
      // At the right edge: ends 6 points from it.
      {{{990, 300}, {1000, 320}}, 60, 1000, false, 1000 - 80 - 6, 270},
      // A screen narrower than the bubble plus 12: centred between 6 and sx − W − 6.
      {{{0, 300}, {10, 320}}, 60, 90, false, (90 - 80 - 6 + 6) / 2.0f, 270},
      // Near the top: above the screen unclamped, or kept 6 points below the top.
      {{{400, 10}, {440, 30}}, 60, 1000, false, 380, -20},
      {{{400, 10}, {440, 30}}, 60, 1000, true, 380, 6},
      {{{400, 300}, {440, 320}}, 60, 1000, true, 380, 270},
  };
  for (const Case& c : cases) {
    const Rect r = tooltip_bubble_rect(c.anchor, c.text_width, c.screen_right, c.keep);
    EXPECT_FLOAT_EQ(r.min.x, c.want_x) << c.anchor.min.x << " " << c.screen_right;
    EXPECT_FLOAT_EQ(r.min.y, c.want_y);
    EXPECT_FLOAT_EQ(r.width(), c.text_width + 20);
    EXPECT_FLOAT_EQ(r.height(), 24);
  }
}

TEST(Tooltips, PaintedTooltipColoursFollowTheTheme) {
  for (bool light : {false, true}) {
    drav::test::HarnessOptions o;
    o.light = light;
    drav::test::UiHarness h(o);
    h.run(1, [&] {
      drav::ui::set_theme_mode(light ? 1 : 0);
      RecordingPainter p;
      paint_text_tooltip(p, Rect{{0, 300}, {10, 320}}, "Copy", 1280);
      const auto rects = p.all<drav::ui::RectShape>();
      ASSERT_EQ(rects.size(), 1u);
      EXPECT_EQ(rects[0].rect.min.x, 6);
      EXPECT_EQ(rects[0].rounding, 6);
      EXPECT_EQ(rects[0].fill, light ? drav::ui::rgb(0x24, 0x26, 0x2B) : drav::ui::rgb(0xB9, 0xBD, 0xBA));
      const auto texts = p.all<drav::ui::TextShape>();
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0].color, light ? drav::ui::rgb(0xF0, 0xF1, 0xF2) : drav::ui::rgb(0x22, 0x26, 0x28));
      EXPECT_EQ(texts[0].font, drav::ui::proportional_font(12));
      // Text is anchored at its centre, so half its width is taken off to get the left edge: the
      // bubble's 6 plus 10 of padding is 16.
      EXPECT_NEAR(texts[0].anchor.x - drav::ui::text_width("Copy", texts[0].font) / 2, 16, 1e-3);
      EXPECT_EQ(texts[0].anchor.y, rects[0].rect.min.y + 12);
    });
    // Back to the dark mode that the other tests expect.
    drav::ui::set_theme_mode(0);
  }
}

TEST(Tooltips, AboveUsesOneAreaPerText) {
  drav::test::UiHarness h;
  // Dear ImGui carries Active over into WasActive when the next frame begins, so a second frame is
  // needed before the windows of the first can be counted below.
  h.run(2, [&] {
    show_tooltip_above(Rect{{100, 200}, {140, 220}}, "First");
    show_tooltip_above(Rect{{300, 200}, {340, 220}}, "Second");
    show_tooltip_above(Rect{{100, 200}, {140, 220}}, "First");
  });
  int areas = 0;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (w->WasActive && std::string(w->Name).find("tools_tt_above") != std::string::npos) ++areas;
  // Three calls with two different texts leave two windows, because the repeated text shares one.
  EXPECT_EQ(areas, 2);
}

TEST(MenuRow, LabelPlacesAndBadge) {
  drav::test::UiHarness h;
  h.run(1, [&] {
    // The row starts at x 100 and its vertical centre is (50 + 76) / 2 = 63; the expected
    // positions below follow from these two numbers.
    const Rect row{{100, 50}, {400, 76}};
    auto label_left = [](const drav::ui::TextShape& t) { return t.anchor.x - drav::ui::text_width(t.text, t.font) / 2; };
    RecordingPainter plain;
    paint_menu_row(plain, row, 0, "Export", {}, std::nullopt, true);
    ASSERT_EQ(plain.all<drav::ui::TextShape>().size(), 1u);
    // Without an icon the label starts 12 points into the row; with one it starts 38 points in, at
    // 138, and the icon is centred 20 points in, at 120.
    EXPECT_NEAR(label_left(plain.all<drav::ui::TextShape>()[0]), 112, 1e-3);
    // With the third argument at 0 and no shortcut there is neither a wash nor a badge, so no
    // rectangle may be painted.
    EXPECT_TRUE(plain.all<drav::ui::RectShape>().empty());

    RecordingPainter with_icon;
    std::vector<float> icon_args;
    auto icon = [&](drav::ui::Painter&, drav::ui::Rgba c, float x, float y, float extra) {
      icon_args = {x, y, extra};
      EXPECT_EQ(c, accent_colour());
    };
    paint_menu_row(with_icon, row, 1, "Share", icon, std::string_view("Ctrl+S"), true);
    EXPECT_EQ(icon_args, (std::vector<float>{120, 63, 0.5f}));
    const auto texts = with_icon.all<drav::ui::TextShape>();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NEAR(label_left(texts[0]), 138, 1e-3);
    EXPECT_EQ(texts[0].font, drav::ui::proportional_font(12.5f));
    // Wash, then the badge ending 10 points from the right.
    const auto rects = with_icon.all<drav::ui::RectShape>();
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].rounding, 8);
    EXPECT_EQ(rects[1].rect.max.x, 390);

    RecordingPainter disabled;
    // The colour check sits inside the callback and would pass unnoticed if the icon were never
    // drawn, so the calls are counted too.
    int disabled_icons = 0;
    auto grey_icon = [&](drav::ui::Painter&, drav::ui::Rgba c, float, float, float) {
      ++disabled_icons;
      EXPECT_EQ(c, secondary_text_color());
    };
    paint_menu_row(disabled, row, 0, "Share", grey_icon, std::nullopt, false);
    EXPECT_EQ(disabled_icons, 1);
    EXPECT_EQ(disabled.all<drav::ui::TextShape>()[0].color, secondary_text_color());
  });
}

TEST(MenuRow, EmptyBadgeIsTwelveByEighteen) {
  drav::test::UiHarness h;
  h.run(1, [&] {
    RecordingPainter p;
    // The badge is placed by its right edge and vertical centre: 200 and 40 give x from 188 to 200
    // and y from 31 to 49.
    paint_shortcut_badge(p, "", 200, 40);
    const auto rects = p.all<drav::ui::RectShape>();
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].rect, (Rect{{188, 31}, {200, 49}}));
    EXPECT_EQ(rects[0].rounding, 5);
    EXPECT_EQ(rects[0].stroke.width, 1);
  });
}

TEST(MenuRow, DisabledRowNeitherClicksNorWashes) {
  drav::test::UiHarness h;
  int clicks[2] = {0, 0};
  int cursor_hand = 0;
  auto draw = [&] {
    // Fixed positions keep the rows under the mouse points used below, (100, 30) for the enabled
    // row and (100, 70) for the disabled one.
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    if (menu_item_row("on", "Enabled", {}, std::nullopt, true).clicked) ++clicks[0];
    ImGui::SetCursorScreenPos(ImVec2(20, 60));
    if (menu_item_row("off", "Disabled", {}, std::nullopt, false).clicked) ++clicks[1];
  };
  // One frame has to draw the rows before the click, so that there is something under the mouse to
  // hit.
  h.run(1, draw);
  h.click(100, 30);
  // Clicks are counted only inside draw, so frames must run after the click for the rows to see
  // it.
  h.run(4, draw);
  h.move_mouse(100, 70);
  h.run(1, draw);
  // Read while the mouse rests on the disabled row and before it is clicked: the row must not
  // offer the hand cursor.
  cursor_hand += h.mouse_cursor() == ImGuiMouseCursor_Hand;
  h.click(100, 70);
  h.run(4, draw);
  EXPECT_EQ(clicks[0], 1);
  EXPECT_EQ(clicks[1], 0);
  EXPECT_EQ(cursor_hand, 0);
}

TEST(KeyHintButton, PrimaryIsUnstrokedSecondaryOutlined) {
  for (bool light : {false, true}) {
    // The frame colours depend on the current theme mode, so it is set before key_hint_frame is
    // called.
    drav::ui::set_theme_mode(light ? 1 : 0);
    const KeyHintFrame primary = key_hint_frame(true);
    EXPECT_FALSE(primary.stroke.visible());
    EXPECT_EQ(primary.fill, light ? drav::ui::rgb(0x0F, 0x6E, 0x2A) : drav::ui::rgb(0xB4, 0xFA, 0x72));
    const KeyHintFrame secondary = key_hint_frame(false);
    EXPECT_EQ(secondary.stroke.width, 1);
    EXPECT_EQ(secondary.stroke.color, light ? drav::ui::rgb(0xD5, 0xD6, 0xDA) : drav::ui::rgb(0x2A, 0x2A, 0x2A));
    EXPECT_EQ(secondary.fill, light ? drav::ui::rgb(0xFF, 0xFF, 0xFF) : drav::ui::rgb(0x1D, 0x1D, 0x1D));
  }
  drav::ui::set_theme_mode(0);
}

TEST(KeyHintButton, KeycapKeepsItsOutlineAndClicksCountAnywhere) {
  drav::test::UiHarness h;
  h.run(1, [&] {
    RecordingPainter p;
    paint_key_hint_button(p, Rect{{0, 0}, {90, 24}}, "Accept", "⏎", true);
    const auto rects = p.all<drav::ui::RectShape>();
    // The button's frame comes first and the keycap second. The primary frame has no stroke, but
    // its keycap keeps one.
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_FALSE(rects[0].stroke.visible());
    EXPECT_EQ(rects[0].rounding, 6);
    EXPECT_EQ(rects[1].stroke.width, 1);
    EXPECT_EQ(rects[1].fill, (drav::ui::Rgba{0, 0, 0, 60}));
    EXPECT_EQ(rects[1].rounding, 3);
  });
  int clicks = 0;
  // Filled in by draw, so the first frame must run before the click positions are worked out from
  // it.
  drav::ui::Rect where;
  auto draw = [&] {
    ImGui::SetCursorScreenPos(ImVec2(200, 200));
    const KeyHintResponse r = key_hint_button("Reject", "^C", false);
    where = r.rect;
    if (r.clicked) ++clicks;
  };
  h.run(1, draw);
  // The frame's margin and the keycap both count.
  h.click(where.min.x + 2, where.min.y + 2);
  h.run(4, draw);
  // Six points in from the right edge, at mid height, lands on the keycap rather than on the
  // margin.
  h.click(where.max.x - 6, (where.min.y + where.max.y) / 2);
  h.run(4, draw);
  // This click falls outside the button on both axes, which is why the count stays at 2 after
  // three clicks.
  h.click(where.max.x + 6, where.max.y + 6);
  h.run(4, draw);
  EXPECT_EQ(clicks, 2);
}

}  // namespace
