/*
 * Pins down the drawing of a block's icons by recording the shapes and comparing their
 * coordinates, then checks when the metadata row is shown and how high an empty output line is.
 * The icon and row checks need no window; the line height is measured in a headless ImGui frame.
 */
#include "block_view/block_body.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <numbers>

#include "block_view/block_list.h"
#include "block_view/output_lines.h"
#include "block_view/render.h"
#include "support/ui_harness.h"

namespace drav::block_view {
namespace {

// A 10 by 10 square away from the origin, so that a painter ignoring the area's position would be
// caught.
const ui::Rect kArea{{100, 200}, {110, 210}};  // l 100, t 200, r 110, b 210, m 105, c 205
const ui::Rgba kInk = ui::rgb(9, 8, 7);
const ui::Stroke kStroke{1.2f, kInk};

TEST(BlockBody, IconShapes) {
  ui::RecordingPainter more, filter, save;
  paint_more_icon(more, kArea, kInk);
  paint_filter_icon(filter, kArea, kInk);
  paint_save_icon(save, kArea, kInk);
  EXPECT_EQ(more.all<ui::CircleShape>(),
            (std::vector<ui::CircleShape>{{{105, 201.5f}, 1.2f, kInk, {}},
                                          {{105, 205}, 1.2f, kInk, {}},
                                          {{105, 208.5f}, 1.2f, kInk, {}}}));
  // The funnel's neck is written as 105 ± 1.3f because the comparison is exact, and a rounded
  // literal could be a slightly different float.
  EXPECT_EQ(filter.all<ui::PolylineShape>(),
            (std::vector<ui::PolylineShape>{
                {{{100, 200.5f}, {110, 200.5f}, {105 + 1.3f, 205.5f}, {105 + 1.3f, 209.5f}, {105 - 1.3f, 208}, {105 - 1.3f, 205.5f}},
                 true,
                 kStroke}}));
  EXPECT_EQ(save.all<ui::PolylineShape>(),
            (std::vector<ui::PolylineShape>{{{{101, 200}, {106, 200}, {109, 203}, {109, 210}, {101, 210}}, true, kStroke}}));
  EXPECT_EQ(save.all<ui::LineShape>(), (std::vector<ui::LineShape>{{{105, 203}, {105, 207}, kStroke},
                                                                   {{102.5f, 204.5f}, {105, 207}, kStroke},
                                                                   {{107.5f, 204.5f}, {105, 207}, kStroke}}));
}

TEST(BlockBody, AttachIconPathWithNinePointArcs) {
  ui::RecordingPainter p;
  paint_attach_icon(p, kArea, kInk);
  const auto paths = p.all<ui::PolylineShape>();
  ASSERT_EQ(paths.size(), 1u);
  const auto& pts = paths[0].points;
  EXPECT_FALSE(paths[0].closed);
  // Points 0 and 1 are the right leg, 2 to 10 the upper arc, 11 the foot of the left leg and 12 to
  // 20 the lower arc. Offset 4 is the middle of nine points. The upper arc has radius 2.5 about
  // (105, 202.5), which puts its top at 200. Arc points are compared with a tolerance because they
  // come from sine and cosine.
  ASSERT_EQ(pts.size(), 2u + 9u + 1u + 9u);
  EXPECT_EQ(pts[0], (ui::Vec2{107.5f, 206}));
  EXPECT_EQ(pts[1], (ui::Vec2{107.5f, 202.5f}));
  // The upper arc passes over the top at angle −π/2, the lower one under the bottom at π/2.
  EXPECT_NEAR(pts[2 + 4].x, 105, 1e-4);
  EXPECT_NEAR(pts[2 + 4].y, 200, 1e-4);
  EXPECT_NEAR(pts[10].x, 102.5f, 1e-4);
  EXPECT_EQ(pts[11], (ui::Vec2{102.5f, 208}));
  EXPECT_NEAR(pts[12 + 4].y, 210, 1e-4);
  EXPECT_NEAR(pts[20].x, 106.5f, 1e-4);
  EXPECT_EQ(p.all<ui::LineShape>(), (std::vector<ui::LineShape>{{{105.5f, 203.5f}, {105.5f, 205.5f}, kStroke}}));
}

// An agent block hides the row even when selected. Otherwise selection shows it, even for a bare
// block or in compact mode. Without selection it takes a folder or a duration, and compact mode
// hides it.
TEST(BlockBody, MetadataRowShownFor) {
  shell::CommandBlock with_folder, bare;
  with_folder.cwd = "/tmp";
  shell::CommandBlock timed;
  timed.duration_ms = 5;
  const struct {
    const shell::CommandBlock* block;
    bool selected, agent, compact, shown;
  } cases[] = {
      {&with_folder, false, false, false, true}, {&with_folder, false, false, true, false},
      {&with_folder, true, false, true, true},   {&timed, false, false, false, true},
      {&bare, false, false, false, false},       {&bare, true, false, false, true},
      {&with_folder, true, true, false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shows_meta_row(*c.block, c.selected, c.agent, c.compact), c.shown)
        << c.selected << c.agent << c.compact;
}

TEST(BlockBody, EmptyOutputLineTakesOneRow) {
  test::UiHarness ui;
  for (float font : {10.0f, 15.0f, 24.0f}) {
    // Starts at 0 so that a frame which never ran the callback would fail the check instead of
    // passing by accident.
    float h = 0;
    ui.run(1, [&] {
      OutputSelection sel;
      const OutputLineContext ctx{"", false, 1, font, 400};
      // The line has no text at all, yet must take a full row; with a height of 0, blank lines in
      // the output would collapse.
      h = draw_output_line(ctx, shell::StyledLine{}, {}, 0, sel);
    });
    EXPECT_FLOAT_EQ(h, output_line_height(font)) << font;
  }
}

}  // namespace
}  // namespace drav::block_view
