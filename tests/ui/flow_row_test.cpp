/*
 * Lays out fixed-size boxes through FlowRow inside a child window and checks the returned
 * rectangles, then checks that hover_item reports hover without claiming the mouse. The layout
 * tests share lay_out, which builds its own harness per call and hands back the rectangles plus
 * measurements that can only be read while the frame is being drawn.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <vector>

#include "drav/ui/flow_row.h"
#include "drav/ui/hover_item.h"
#include "drav/ui/row_height.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::ui;

// Items of the given widths in a region `width` wide starting at (10, 10).
struct Region {
  // Edges as the row itself reports them, so the tests compare against the real content area and
  // not the requested width.
  float left = 0, right = 0, spacing_y = 0;
};

std::vector<Rect> lay_out(const std::vector<Vec2>& sizes, float width, bool rtl, float& row_h, float& after_y,
                          Region* region = nullptr) {
  drav::test::UiHarness h;
  std::vector<Rect> out;
  h.run(1, [&] {
    // Keeps one frame's rectangles only, however often the callback runs.
    out.clear();
    ImGui::SetCursorScreenPos(ImVec2(10, 10));
    ImGui::BeginChild("region", ImVec2(width, 300), false, ImGuiWindowFlags_NoScrollbar);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    row_h = interactive_row_height();
    {
      FlowRow row(8.0f, rtl);
      for (Vec2 s : sizes) out.push_back(row.place(s));
      if (region) *region = Region{row.left(), row.right(), ImGui::GetStyle().ItemSpacing.y};
    }
    // Read after the row's scope has closed, so whatever its destructor does to the cursor is
    // included.
    after_y = ImGui::GetCursorScreenPos().y;
    ImGui::PopStyleVar();
    ImGui::EndChild();
  });
  return out;
}

TEST(FlowRow, ItemsGoSideBySideThenWrapAtTheRegionsEdge) {
  float row_h = 0, after = 0;
  Region region;
  const auto r = lay_out({{50, 10}, {50, 10}, {50, 10}}, 130, false, row_h, after, &region);
  ASSERT_EQ(r.size(), 3u);
  const float left = r[0].min.x;
  EXPECT_FLOAT_EQ(left, region.left);
  // Guards the premise: two items need 50 + 8 + 50 = 108 and fit in 130, three need 166 and
  // cannot.
  ASSERT_LT(region.right - region.left, 50 + 8 + 50 + 8 + 50);
  EXPECT_FLOAT_EQ(r[1].min.x, r[0].max.x + 8);
  EXPECT_FLOAT_EQ(r[1].min.y, r[0].min.y);
  // The third would pass the right edge: it starts a new line at the left.
  EXPECT_FLOAT_EQ(r[2].min.x, left);
  EXPECT_GT(r[2].min.y, r[0].max.y);
  // Centred on lines of the interactive row height.
  EXPECT_FLOAT_EQ(r[0].min.y - (r[0].center().y - row_h / 2), (row_h - 10) / 2);
  EXPECT_FLOAT_EQ(r[2].min.y - r[0].min.y, row_h + region.spacing_y);
  EXPECT_GE(after, r[2].max.y);
}

TEST(FlowRow, RightToLeftStartsAtTheRightEdge) {
  float row_h = 0, after = 0;
  Region region;
  const auto r = lay_out({{40, 10}, {30, 10}}, 200, true, row_h, after, &region);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_FLOAT_EQ(r[0].max.x, region.right);
  // With the right edge at R, the first item spans R - 40 to R and the second ends at R - 48.
  EXPECT_FLOAT_EQ(r[1].max.x, r[0].min.x - 8);
}

TEST(FlowRow, TallItemsGrowTheLine) {
  float row_h = 0, after = 0;
  const auto r = lay_out({{20, 60}}, 200, false, row_h, after);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_FLOAT_EQ(r[0].height(), 60);
  EXPECT_GE(after, r[0].max.y);
}

TEST(HoverItem, HoversWithoutTakingClicks) {
  drav::test::UiHarness h;
  HoverItem seen;
  bool active = false;
  auto draw = [&] {
    ImGui::SetCursorScreenPos(ImVec2(100, 100));
    seen = hover_item(Vec2{40, 20}, 77);
    active = ImGui::GetActiveID() != 0;
  };
  h.run(1, draw);
  EXPECT_TRUE(seen.visible);
  EXPECT_FALSE(seen.hovered);
  // Inside the item, which covers x 100 to 140 and y 100 to 120.
  h.move_mouse(110, 110);
  h.run(2, draw);
  EXPECT_TRUE(seen.hovered);
  h.mouse_button(0, true);
  h.run(2, draw);
  // Sampled straight after the item with the button still held, when an ordinary ImGui button
  // would own the active ID.
  EXPECT_FALSE(active);
  h.mouse_button(0, false);
  h.run(1, draw);
}

}  // namespace
