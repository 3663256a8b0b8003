/*
 * Checks the split geometry by exact numbers, then draws pane trees through Dear ImGui with a stub
 * in place of the pane contents. The frames helper runs draw_pane_tree in an 800 by 400 window and
 * stores a response that carries a request. Tests queue mouse input, run some frames, and read
 * back the ratios, the stored response, the stub's record or the draw data.
 */
#include "app/tabs/pane_tree_view.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "settings/settings_store.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

Pane view_pane_with(std::uint64_t id) {
  Pane p;
  p.id = id;
  return p;
}

// Three panes split right twice: 0 | (1 | 2).
PaneTree three() {
  PaneTree t(view_pane_with(0));
  split_pane_in_tree(t, 0, false, 1);
  split_pane_in_tree(t, 1, false, 2);
  return t;
}

TEST(PaneTreeGeometry, DividerRatioClampsAndRefusesUnusableInput) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Rect holds two corners, and the pointer is measured along the split's axis. In the fourth case
  // that is y: (150 - 100) / (300 - 100) = 0.25. A pointer at -40 in a width of 100 would give
  // -0.4 and is clamped to 0.12.
  struct Case {
    bool vertical;
    Rect split;
    float pointer;
    bool known;
    std::optional<float> want;
  };
  const Case cases[] = {
      {true, {0, 0, 100, 50}, 30, true, 0.3f},
      {true, {0, 0, 100, 50}, -40, true, 0.12f},
      {true, {0, 0, 100, 50}, 400, true, 0.88f},
      {false, {0, 100, 10, 300}, 150, true, 0.25f},
      {true, {0, 0, 100, 50}, 30, false, std::nullopt},
      {true, {50, 0, 50, 50}, 50, true, std::nullopt},  // zero width: a minimized window
      {true, {50, 0, 40, 50}, 45, true, std::nullopt},
      {false, {0, 0, 100, 0}, 0, true, std::nullopt},
      {true, {0, 0, 100, 50}, nan, true, std::nullopt},
      {true, {0, 0, 100, 50}, inf, true, std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = divider_ratio(c.vertical, c.split, c.pointer, c.known);
    EXPECT_EQ(r.has_value(), c.want.has_value()) << c.pointer;
    if (r && c.want) {
      EXPECT_NEAR(*r, *c.want, 1e-6);
    }
    if (r) {
      EXPECT_TRUE(std::isfinite(*r));
    }
  }
}

TEST(PaneTreeGeometry, RectanglesHitStripAndCloseButton) {
  // A quarter of 100 puts the divider at 25, and its 1-point line takes 0.5 from each half, hence
  // 24.5 and 25.5.
  auto l = split_layout(SplitAxis::Vertical, Rect{0, 0, 200, 100}, 0.25f);
  EXPECT_EQ(l.first, (Rect{0, 0, 200, 24.5f}));
  EXPECT_EQ(l.second, (Rect{0, 25.5f, 200, 100}));
  EXPECT_FLOAT_EQ(l.divider, 25);
  // The strip that takes the mouse reaches 3.5 points to either side of the divider, wider than
  // the line drawn.
  EXPECT_EQ(divider_hit_rect(true, Rect{0, 10, 200, 90}, 100), (Rect{96.5f, 10, 103.5f, 90}));
  EXPECT_EQ(divider_hit_rect(false, Rect{0, 10, 200, 90}, 50), (Rect{0, 46.5f, 200, 53.5f}));
  // The button is 18 by 18, 8 points in from the right edge and 6 below the top: 400 - 8 = 392 and
  // 392 - 18 = 374.
  EXPECT_EQ(close_button_rect(Rect{100, 50, 400, 300}), (Rect{374, 56, 392, 74}));
}

class PaneTreeDraw : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    settings::update_settings([](settings::DravSettings& s) { s.dim_inactive_panes = false; });
  }
  // Stands in for the real pane drawer: it counts calls and asks for focus for the ids in
  // wants_focus. A test may assign another drawer, because frames passes whatever stub holds at
  // the time.
  PaneDrawer stub = [this](Pane& p, const Rect&, std::uint32_t, bool) -> std::optional<std::uint64_t> {
    ++drawn;
    if (wants_focus.contains(p.id)) return p.id;
    return std::nullopt;
  };
  std::set<std::uint64_t> wants_focus;
  int drawn = 0;
  PaneTreeResponse last;
  void frames(drav::test::UiHarness& ui, PaneTree& t, int n, std::uint64_t focused = 0, bool allow_close = true) {
    ui.run_bare(n, [&] {
      // The window sits at the origin without decoration, so mouse positions and pane rectangles
      // share one coordinate system.
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(800, 400));
      ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
      auto r = draw_pane_tree(t, focused, Rect{0, 0, 800, 400}, "root", allow_close, stub);
      // A click raises its request in one frame and later frames return none, so empty responses
      // must not overwrite it. Tests that click again reset last themselves.
      if (r.focus_request || r.close_request) last = r;
      ImGui::End();
    });
  }
};

// Each pane is drawn in its share of the area, less the 1-point dividers.
TEST_F(PaneTreeDraw, RightTwiceGivesHalfAndTwoQuarters) {
  drav::test::UiHarness ui;
  auto t = three();
  std::vector<std::pair<std::uint64_t, Rect>> drawn_in;
  stub = [&](Pane& p, const Rect& r, std::uint32_t, bool) -> std::optional<std::uint64_t> {
    drawn_in.emplace_back(p.id, r);
    return std::nullopt;
  };
  frames(ui, t, 1);
  ASSERT_EQ(drawn_in.size(), 3u);
  EXPECT_EQ(drawn_in[0], (std::pair<std::uint64_t, Rect>{0, Rect{0, 0, 399.5f, 400}}));
  // The second half runs from 400.5 to 800, 399.5 wide. Its middle is 600.25, and 0.5 off each
  // side gives 599.75 and 600.75.
  EXPECT_EQ(drawn_in[1], (std::pair<std::uint64_t, Rect>{1, Rect{400.5f, 0, 599.75f, 400}}));
  EXPECT_EQ(drawn_in[2], (std::pair<std::uint64_t, Rect>{2, Rect{600.75f, 0, 800, 400}}));
}

TEST_F(PaneTreeDraw, OuterDragChangesOnlyTheOuterRatioAndClamps) {
  drav::test::UiHarness ui;
  auto t = three();
  // ImGui finds the hovered window from what earlier frames laid out, so the tree is drawn before
  // the pointer arrives.
  frames(ui, t, 2);
  // The outer divider sits at x = 400.
  ui.move_mouse(400, 200);
  frames(ui, t, 2);
  EXPECT_EQ(ui.mouse_cursor(), ImGuiMouseCursor_ResizeEW);
  ImGui::SetCurrentContext(ui.context());
  ImGui::GetIO().AddMouseButtonEvent(0, true);
  // The press gets a frame of its own while the pointer is still on the divider. Otherwise the
  // drag would not start there.
  frames(ui, t, 1);
  ui.move_mouse(600, 200);
  frames(ui, t, 2);
  EXPECT_NEAR(t.split()->ratio, 0.75f, 1e-4);
  EXPECT_FLOAT_EQ(t.split()->second->split()->ratio, 0.5f);
  ui.move_mouse(790, 200);
  frames(ui, t, 2);
  EXPECT_NEAR(t.split()->ratio, 0.88f, 1e-6);
  ui.move_mouse(-50, 200);
  frames(ui, t, 2);
  EXPECT_NEAR(t.split()->ratio, 0.12f, 1e-6);
  // The button is still down after both clamps, and 200 / 800 gives 0.25 at once. The ratio comes
  // from the pointer's position, not from summed movements.
  ui.move_mouse(200, 200);
  frames(ui, t, 2);
  EXPECT_NEAR(t.split()->ratio, 0.25f, 1e-4);
  ImGui::SetCurrentContext(ui.context());
  ImGui::GetIO().AddMouseButtonEvent(0, false);
  frames(ui, t, 2);
}

TEST_F(PaneTreeDraw, CloseButtonOnlyUnderThePointerAndNeverForOnePane) {
  drav::test::UiHarness ui;
  auto t = three();
  // Pane 0 is [0, 399.5]; its button at (373.5, 6).
  ui.click(373.5f + 9, 6 + 9);
  frames(ui, t, 4);
  ASSERT_TRUE(last.close_request);
  EXPECT_EQ(*last.close_request, 0u);

  last = {};
  // With an interactive session in the pane, the same click at the same place must raise no close
  // request.
  find_pane(t, 0)->interactive = pane::InteractiveSession{"vim"};
  ui.click(373.5f + 9, 6 + 9);
  frames(ui, t, 4);
  EXPECT_FALSE(last.close_request);

  PaneTree one(view_pane_with(9));
  last = {};
  ui.click(800 - 26 + 9, 6 + 9);
  frames(ui, one, 4, 9, false);
  EXPECT_FALSE(last.close_request);
}

TEST_F(PaneTreeDraw, FirstHalfWinsFocusRequests) {
  drav::test::UiHarness ui;
  auto t = three();
  // Panes 1 and 2 both ask, and 1 is the first half of the inner split. The count of 3 shows that
  // a request does not stop the remaining panes from being drawn.
  wants_focus = {2, 1};
  frames(ui, t, 1);
  ASSERT_TRUE(last.focus_request);
  EXPECT_EQ(*last.focus_request, 1u);
  EXPECT_EQ(drawn, 3);
}

// Counts the dimming rectangles (black, alpha 70) in the last frame.
int dim_rects(drav::test::UiHarness& ui) {
  int n = 0;
  auto* dd = ui.draw_data();
  for (int l = 0; l < dd->CmdListsCount; ++l) {
    auto* list = dd->CmdLists[l];
    // ImGui writes a plain filled rectangle as four vertices of one colour. The first and fourth
    // are compared, then the index skips the rest so that one rectangle counts once.
    for (int v = 0; v + 3 < list->VtxBuffer.Size; ++v)
      if (list->VtxBuffer[v].col == IM_COL32(0, 0, 0, 70) && list->VtxBuffer[v + 3].col == IM_COL32(0, 0, 0, 70)) {
        ++n;
        v += 3;
      }
  }
  return n;
}

TEST_F(PaneTreeDraw, DimmingFollowsTheSettingAndTheFocus) {
  drav::test::UiHarness ui;
  auto t = three();
  frames(ui, t, 1, 1);
  EXPECT_EQ(dim_rects(ui), 0);
  settings::update_settings([](settings::DravSettings& s) { s.dim_inactive_panes = true; });
  frames(ui, t, 1, 1);
  // Pane 1 has the focus, so panes 0 and 2 are dimmed. The changed setting takes effect on the
  // next frame with the same tree.
  EXPECT_EQ(dim_rects(ui), 2);
  frames(ui, t, 1, 77);  // stale focus: every pane dimmed
  EXPECT_EQ(dim_rects(ui), 3);
}

}  // namespace
}  // namespace drav::app
