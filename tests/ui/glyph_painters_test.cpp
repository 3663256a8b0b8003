/*
 * Checks hand-drawn glyphs by the shapes they emit rather than by pixels. A recording painter
 * stores each drawing call as a shape, and the tests pick shapes out by type and compare
 * positions, stroke widths and colours with numbers worked out for one size. Plain paint functions
 * are called straight on the fixture's recorder, while the buttons need a live frame and so run
 * inside a harness with the recorder passed in. Shapes pile up in the order drawn until the
 * recorder is cleared, so every index depends on what was painted since the last clear. The
 * closing test swaps the recorder for a real draw list and counts vertices.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <imgui.h>

#include "drav/ui/color.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/painter.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::ui;

// The theme mode is set through a free function and outlives a test, so it goes back to 0 (dark)
// on both sides: a test that switches to light cannot change the colours the next one expects.
class GlyphPainters : public ::testing::Test {
 protected:
  void SetUp() override { set_theme_mode(0); }
  void TearDown() override { set_theme_mode(0); }
  RecordingPainter rec;
};

// The button is 20 wide from x = 100, so its centre is at 110. The cross reaches 3.2175 from there
// on each axis, which is 0.2925 of the 11.0 passed as the glyph's size.
TEST_F(GlyphPainters, CloseButtonHalfExtentAndStroke) {
  drav::test::UiHarness h;
  Response r;
  h.run(1, [&] {
    rec.clear();
    ImGui::SetCursorScreenPos(ImVec2(100, 100));
    r = close_button("close", 20.0f, 11.0f, &rec);
  });
  auto lines = rec.all<LineShape>();
  ASSERT_EQ(lines.size(), 2u);
  const Vec2 c = r.rect.center();
  EXPECT_FLOAT_EQ(c.x, 110.0f);
  for (const LineShape& l : lines) {
    EXPECT_NEAR(std::fabs(l.a.x - c.x), 3.2175f, 1e-5);
    EXPECT_NEAR(std::fabs(l.b.y - c.y), 3.2175f, 1e-5);
    EXPECT_EQ(l.stroke.width, 1.3f);
    EXPECT_EQ(l.stroke.color, rgb(155, 155, 155));  // not hovered, dark theme
  }
  EXPECT_EQ(lines[0].a, (c + Vec2{-3.2175f, -3.2175f}));
  EXPECT_EQ(lines[1].a, (c + Vec2{-3.2175f, 3.2175f}));

  // Hovered: strong colour and the hand cursor.
  h.move_mouse(110, 110);
  // Clearing inside the callback leaves only the last frame's shapes, so index 0 below is a line
  // from the second frame and not a leftover from the first.
  h.run(2, [&] {
    rec.clear();
    ImGui::SetCursorScreenPos(ImVec2(100, 100));
    r = close_button("close", 20.0f, 11.0f, &rec);
  });
  EXPECT_TRUE(r.hovered);
  EXPECT_EQ(rec.all<LineShape>()[0].stroke.color, rgb(230, 230, 230));
  EXPECT_EQ(h.mouse_cursor(), ImGuiMouseCursor_Hand);
}

// The expected dot radii fit 0.55 of the stroke width with 0.7 as the least: a stroke of 2.0 gives
// 1.1, while 1.1 would give 0.605 and is raised to 0.7. The ring keeps the full 4.4 whatever the
// stroke.
TEST_F(GlyphPainters, InfoDotRadiusHasAFloor) {
  struct Case {
    float stroke, radius;
  };
  for (Case c : {Case{1.0f, 0.7f}, Case{2.0f, 1.1f}, Case{0.5f, 0.7f}, Case{1.1f, 0.7f}}) {
    rec.clear();
    paint_info_glyph(rec, rgb(1, 2, 3), 10, 20, 4.4f, c.stroke);
    auto circles = rec.all<CircleShape>();
    ASSERT_EQ(circles.size(), 2u);
    EXPECT_EQ(circles[0].radius, 4.4f);
    EXPECT_EQ(circles[0].fill, kNoFill);
    EXPECT_EQ(circles[0].stroke, (Stroke{c.stroke, rgb(1, 2, 3)}));
    EXPECT_FLOAT_EQ(circles[1].radius, c.radius) << c.stroke;
    EXPECT_EQ(circles[1].fill, rgb(1, 2, 3));
    // Y grows downwards, so the dot sits above the centre, at 17.976, and the stem runs from 19.56
    // to 22.2.
    EXPECT_FLOAT_EQ(circles[1].center.y, 20 - 0.46f * 4.4f);
    auto lines = rec.all<LineShape>();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FLOAT_EQ(lines[0].a.y, 20 - 0.1f * 4.4f);
    EXPECT_FLOAT_EQ(lines[0].b.y, 20 + 0.5f * 4.4f);
  }
}

TEST_F(GlyphPainters, MicGlyph) {
  paint_mic_glyph(rec, true, Vec2{50, 50}, 13.0f);
  auto circles = rec.all<CircleShape>();
  auto rects = rec.all<RectShape>();
  ASSERT_EQ(circles.size(), 1u);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(circles[0].radius, 13.0f);
  EXPECT_EQ(circles[0].fill, rgb(224, 85, 85));
  EXPECT_FALSE(circles[0].stroke.visible());
  EXPECT_FLOAT_EQ(rects[0].rect.width(), 8.5f);
  EXPECT_FLOAT_EQ(rects[0].rect.height(), 8.5f);
  EXPECT_EQ(rects[0].rect.center(), (Vec2{50, 50}));
  EXPECT_FLOAT_EQ(rects[0].rounding, 1.5f);
  EXPECT_EQ(rects[0].fill, rgb(255, 255, 255));

  struct Case {
    bool light, active;
    Rgba disc;
  };
  // Dark and active was checked above, so these are the other three combinations. An inactive disc
  // has alpha 217 and also differs by one in a colour channel from the active one (blue 43 against
  // 44, red 223 against 224), so it can't be written as the active colour with another alpha.
  for (Case c : {Case{true, true, rgb(192, 39, 44)}, Case{true, false, Rgba{192, 39, 43, 217}},
                 Case{false, false, Rgba{223, 85, 85, 217}}}) {
    // The painter takes no theme argument, so the mode has to be in place before it is called.
    set_theme_mode(c.light ? 1 : 0);
    rec.clear();
    paint_mic_glyph(rec, c.active, Vec2{0, 0}, 13.0f);
    EXPECT_EQ(rec.all<CircleShape>()[0].fill, c.disc) << c.light << c.active;
  }
}

// Three badges go into one recording: circle 0 is from the first, 1 from the second, 2 and 3 from
// the third. The box is 12 wide with its centre at (16, 26), so a full disc has radius 6. The pair
// is off centre: the larger disc touches the left and top edges (15 - 5 = 10, 25 - 5 = 20) and the
// smaller ends at 21.1, inside the right edge at 22.
TEST_F(GlyphPainters, BadgesInATwelvePointBox) {
  const Rect box{{10, 20}, {22, 32}};
  paint_go_badge(rec, box);
  paint_r_badge(rec, box);
  paint_two_disc_badge(rec, box);
  auto circles = rec.all<CircleShape>();
  ASSERT_EQ(circles.size(), 4u);
  EXPECT_EQ(circles[0].radius, 6.0f);
  EXPECT_EQ(circles[0].center, (Vec2{16, 26}));
  EXPECT_EQ(circles[0].fill, rgb(0, 173, 216));
  EXPECT_EQ(circles[1].radius, 6.0f);
  EXPECT_EQ(circles[2].radius, 5.0f);
  EXPECT_EQ(circles[2].center, (Vec2{15, 25}));
  EXPECT_FLOAT_EQ(circles[3].radius, 3.1f);
  EXPECT_EQ(circles[3].center, (Vec2{18, 28}));
  auto texts = rec.all<TextShape>();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "Go");
  EXPECT_EQ(texts[0].font, proportional_font(6.5f));
  EXPECT_EQ(texts[1].text, "R");
  EXPECT_EQ(texts[1].font, proportional_font(8.0f));

  rec.clear();
  paint_js_badge(rec, box);
  auto hex = rec.all<PolygonShape>();
  ASSERT_EQ(hex.size(), 1u);
  ASSERT_EQ(hex[0].points.size(), 6u);
  EXPECT_NEAR(hex[0].points[0].x, 16.0f, 1e-5);  // a vertex straight on top
  EXPECT_NEAR(hex[0].points[0].y, 20.0f, 1e-5);
  for (Vec2 p : hex[0].points) EXPECT_NEAR(std::hypot(p.x - 16, p.y - 26), 6.0f, 1e-4);
  EXPECT_EQ(hex[0].fill, rgb(111, 191, 78));
  EXPECT_FALSE(hex[0].stroke.visible());
}

TEST_F(GlyphPainters, LineGlyphsGeometry) {
  paint_x_glyph(rec, rgb(9, 9, 9), 10, 10, 3, 1.5f);
  paint_plus_glyph(rec, rgb(9, 9, 9), 10, 10, 3, 1.5f);
  auto lines = rec.all<LineShape>();
  ASSERT_EQ(lines.size(), 4u);
  const LineShape want[] = {{{7, 7}, {13, 13}, {1.5f, rgb(9, 9, 9)}},
                            {{7, 13}, {13, 7}, {1.5f, rgb(9, 9, 9)}},
                            {{7, 10}, {13, 10}, {1.5f, rgb(9, 9, 9)}},
                            {{10, 7}, {10, 13}, {1.5f, rgb(9, 9, 9)}}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[std::size_t(i)], want[i]) << i;

  rec.clear();
  // At size 10 the lens is shifted by 0.18 of the size up and left and has a radius of 0.72 of it.
  // The handle starts on the rim, is 6.2 long and runs at 45 degrees, hence the equal x and y
  // steps.
  paint_search_glyph(rec, rgb(9, 9, 9), 0, 0, 10, 1);
  auto lens = rec.all<CircleShape>();
  ASSERT_EQ(lens.size(), 1u);
  EXPECT_NEAR(lens[0].center.x, -1.8f, 1e-5);
  EXPECT_NEAR(lens[0].center.y, -1.8f, 1e-5);
  EXPECT_FLOAT_EQ(lens[0].radius, 7.2f);
  auto handle = rec.all<LineShape>()[0];
  EXPECT_NEAR(std::hypot(handle.a.x + 1.8f, handle.a.y + 1.8f), 7.2f, 1e-4);
  EXPECT_NEAR(std::hypot(handle.b.x - handle.a.x, handle.b.y - handle.a.y), 6.2f, 1e-4);
  EXPECT_NEAR(handle.b.x - handle.a.x, handle.b.y - handle.a.y, 1e-5);

  rec.clear();
  // At size 4 each square has a side of 1.3 × 4 = 5.2, and its centre is 0.34 × 4 = 1.36 off on
  // both axes. The upper right one is drawn first.
  paint_copy_glyph(rec, rgb(9, 9, 9), 0, 0, 4, 1.2f);
  auto squares = rec.all<RectShape>();
  ASSERT_EQ(squares.size(), 2u);
  EXPECT_FLOAT_EQ(squares[0].rect.width(), 5.2f);
  EXPECT_NEAR(squares[0].rect.center().x, 1.36f, 1e-5);
  EXPECT_NEAR(squares[0].rect.center().y, -1.36f, 1e-5);
  EXPECT_NEAR(squares[1].rect.center().x, -1.36f, 1e-5);
  EXPECT_NEAR(squares[1].rect.center().y, 1.36f, 1e-5);
  EXPECT_EQ(squares[0].rounding, 0.0f);
  EXPECT_EQ(squares[0].fill, kNoFill);
}

TEST_F(GlyphPainters, ChipAndPromptGlyphs) {
  set_theme_mode(1);
  paint_tick_glyph(rec, Vec2{0, 0});
  auto tick = rec.all<PolylineShape>();
  ASSERT_EQ(tick.size(), 1u);
  EXPECT_FALSE(tick[0].closed);
  EXPECT_EQ(tick[0].points, (std::vector<Vec2>{{-4.5f, 0.5f}, {-1.5f, 3.5f}, {4.5f, -3.5f}}));
  EXPECT_EQ(tick[0].stroke, (Stroke{1.6f, rgb(255, 255, 255)}));

  rec.clear();
  paint_dir_chip_glyph(rec, Rect{{0, 0}, {12, 10}});
  auto folder = rec.all<PolylineShape>();
  ASSERT_EQ(folder.size(), 1u);
  EXPECT_TRUE(folder[0].closed);
  EXPECT_EQ(folder[0].points, (std::vector<Vec2>{{0, 8.5f}, {0, 1.5f}, {5, 1.5f}, {6.5f, 4}, {12, 4}, {12, 8.5f}}));
  EXPECT_EQ(folder[0].stroke, (Stroke{1.2f, rgb(23, 24, 27)}));

  rec.clear();
  paint_branch_glyph(rec, Rect{{0, 0}, {12, 12}});
  auto circles = rec.all<CircleShape>();
  auto lines = rec.all<LineShape>();
  ASSERT_EQ(circles.size(), 3u);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(circles[0].center, (Vec2{2.5f, 2.2f}));
  EXPECT_EQ(circles[1].center, (Vec2{2.5f, 9.8f}));
  EXPECT_EQ(circles[2].center, (Vec2{9.8f, 2.2f}));
  // The stem stops 2.2 short of both circle centres: 2.2 + 2.2 = 4.4 at the top and 9.8 - 2.2 =
  // 7.6 at the bottom.
  EXPECT_EQ(lines[0], (LineShape{{2.5f, 4.4f}, {2.5f, 7.6f}, {1.2f, rgb(15, 110, 42)}}));
  EXPECT_EQ(lines[1], (LineShape{{3.7f, 7.0f}, {9.0f, 4.0f}, {1.2f, rgb(15, 110, 42)}}));

  rec.clear();
  // The x given is the left edge and the y the vertical middle: the box is 36 wide and 17 high, so
  // it spans 41.5 to 58.5 around 50.
  paint_send_split_glyph(rec, 100, 50);
  auto box = rec.all<RectShape>();
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0].rect, (Rect{{100, 41.5f}, {136, 58.5f}}));
  EXPECT_EQ(box[0].rounding, 4.0f);
  EXPECT_EQ(box[0].fill, rgb(228, 229, 232));
  auto texts = rec.all<TextShape>();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], (TextShape{{110, 50}, "\u2192", monospace_font(11.0f), rgb(36, 38, 43)}));
  EXPECT_EQ(texts[1], (TextShape{{128, 50}, "\u2304", monospace_font(9.5f), rgb(36, 38, 43)}));
  EXPECT_EQ(rec.all<LineShape>()[0], (LineShape{{119.5f, 45}, {119.5f, 55}, {1, rgb(201, 203, 208)}}));
}

// Equal colours switch off the visible reaction and the hand cursor, yet the response still
// reports the hover.
TEST_F(GlyphPainters, IconButtonWithEqualColoursNeverReactsToHover) {
  drav::test::UiHarness h;
  Rgba seen{};
  Response r;
  auto draw = [&](Rgba normal, Rgba hover) {
    // The two colours are captured by value because they are parameters of the outer lambda and
    // are gone once it returns, before the harness calls the inner one.
    return [&, normal, hover] {
      rec.clear();
      ImGui::SetCursorScreenPos(ImVec2(200, 200));
      r = icon_button("info", normal, hover, paint_info_glyph, 13.0f, 4.4f, 1.1f, &rec);
      seen = rec.all<CircleShape>()[0].stroke.color;
    };
  };
  h.move_mouse(206, 206);
  h.run(3, draw(rgb(155, 155, 155), rgb(155, 155, 155)));
  EXPECT_TRUE(r.hovered);
  EXPECT_EQ(seen, rgb(155, 155, 155));
  EXPECT_EQ(h.mouse_cursor(), ImGuiMouseCursor_Arrow);

  h.run(2, draw(rgb(155, 155, 155), rgb(230, 230, 230)));
  EXPECT_EQ(seen, rgb(230, 230, 230));
  EXPECT_EQ(h.mouse_cursor(), ImGuiMouseCursor_Hand);
  EXPECT_EQ(rec.all<CircleShape>()[0].center, (Vec2{206.5f, 206.5f}));
}

TEST_F(GlyphPainters, RecordingPainterKeepsClipsAndPolylines) {
  const Rect clip{{0, 0}, {50, 40}};
  rec.push_clip(clip);
  const std::vector<Vec2> pts{{1, 1}, {5, 5}, {9, 1}};
  rec.polyline(pts, true, Stroke{2, rgb(1, 2, 3)});
  rec.pop_clip();
  ASSERT_EQ(rec.shapes().size(), 3u);
  EXPECT_EQ(std::get<ClipShape>(rec.shapes()[0]), (ClipShape{clip, true}));
  EXPECT_EQ(std::get<PolylineShape>(rec.shapes()[1]), (PolylineShape{pts, true, Stroke{2, rgb(1, 2, 3)}}));
  // Popping records the rectangle that was pushed, now with false, so a clip's end can be matched
  // to its start.
  EXPECT_EQ(std::get<ClipShape>(rec.shapes()[2]), (ClipShape{clip, false}));
}

TEST_F(GlyphPainters, DrawListPainterEmitsGeometry) {
  drav::test::UiHarness h;
  int vertices_before = 0, vertices_after = 0;
  h.run(2, [&] {
    ImDrawList* list = ImGui::GetWindowDrawList();
    vertices_before = list->VtxBuffer.Size;
    DrawListPainter p(list);
    paint_go_badge(p, Rect{{10, 10}, {22, 22}});
    paint_send_split_glyph(p, 40, 20);
    vertices_after = list->VtxBuffer.Size;
    // Invisible strokes and fills add nothing; clips nest.
    p.line({0, 0}, {5, 5}, Stroke{0, rgb(1, 1, 1)});
    p.circle({5, 5}, 3, kNoFill, Stroke{1, Rgba{1, 1, 1, 0}});
    EXPECT_EQ(list->VtxBuffer.Size, vertices_after);
    // Depths are compared with this starting value because the window may already have clips of
    // its own on the stack.
    const int clips = list->_ClipRectStack.Size;
    p.push_clip(Rect{{0, 0}, {10, 10}});
    EXPECT_EQ(list->_ClipRectStack.Size, clips + 1);
    p.pop_clip();
    EXPECT_EQ(list->_ClipRectStack.Size, clips);
  });
  // Only a lower bound, since the exact count depends on how the toolkit splits curves and text
  // into vertices.
  EXPECT_GT(vertices_after - vertices_before, 40);
}

}  // namespace
