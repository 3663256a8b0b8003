/*
 * Checks the title bar at three levels: the layout computed for a bar rectangle, the helpers for
 * badges, popups, arcs and window edges, and the drawn bar under simulated mouse input. The layout
 * tests pin exact numbers, and the click tests call the same layout function to find where to aim.
 * In the drawn tests input is queued first and frames are run afterwards; actions gather in one
 * vector, while moves and resizes are recorded by FakeShell. The bar and the edges are shown in
 * the same frame because they compete for presses near the border.
 */
#include "app/chrome/title_bar.h"

#include <imgui.h>

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "support/ui_harness.h"

namespace drav::app {
namespace {

using K = TitleBarActionKind;
// Has to match the harness width in TitleBarClicks, because those tests aim at points laid out
// from this rectangle.
const ui::Rect kBar{{0, 0}, {1000, 35}};

TEST(TitleBar, FixedPlacesOfTheControls) {
  const auto l = layout_title_bar(kBar, {}, 60);
  EXPECT_FLOAT_EQ(l.cy, 17.5f);
  // Each button is 24 wide and followed by a gap of 4, so the lefts step by 28. Their top is the
  // centre line less half a button: 17.5 - 12 = 5.5.
  const float lefts[] = {20, 48, 76, 104};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(l.left_buttons[i].min.x, lefts[i]);
    EXPECT_FLOAT_EQ(l.left_buttons[i].width(), 24);
    EXPECT_FLOAT_EQ(l.left_buttons[i].min.y, 5.5f);
  }
  // The window buttons stack leftward from the right edge: 1000 - 46 = 954, then 908, then 862.
  for (const auto& [r, left] : {std::pair{l.close, 954.0f}, {l.maximize, 908.0f}, {l.minimize, 862.0f}}) {
    EXPECT_FLOAT_EQ(r.min.x, left);
    EXPECT_FLOAT_EQ(r.width(), 46);
    EXPECT_FLOAT_EQ(r.height(), 35);
  }
  EXPECT_EQ(l.avatar.center(), (ui::Vec2{843, 17.5f}));
  EXPECT_FLOAT_EQ(l.avatar.width(), 20);
  EXPECT_FLOAT_EQ(l.inbox.min.x, 803);
  EXPECT_FLOAT_EQ(l.new_session.min.x, 775);
  EXPECT_FALSE(l.update_pill);
  EXPECT_FALSE(l.avatar_dot);
  ASSERT_TRUE(l.search);
  // A quarter of 1000 is 250, centred on the span 140 … 763.
  EXPECT_FLOAT_EQ(l.search->width(), 250);
  // Both ends of the span keep 12 free: the last left button ends at 128, and the new-session
  // button starts at 775.
  EXPECT_FLOAT_EQ(l.search->center().x, (140 + 763) / 2.0f);
  EXPECT_FLOAT_EQ(l.search->height(), 25);
}

TEST(TitleBar, UpdatePillMovesTheSearchSpan) {
  const auto l = layout_title_bar(kBar, {.update_available = true}, 60);
  ASSERT_TRUE(l.update_pill);
  EXPECT_FLOAT_EQ(l.update_pill->max.x, 765);
  EXPECT_FLOAT_EQ(l.update_pill->width(), 82);
  EXPECT_FLOAT_EQ(l.update_pill->height(), 22);
  ASSERT_TRUE(l.search);
  // The pill starts at 765 - 82 = 683 and becomes the right limit, so the span ends at 671 and the
  // centre shifts from 451.5 to 405.5.
  EXPECT_FLOAT_EQ(l.search->center().x, (140 + 683 - 12) / 2.0f);
  ASSERT_TRUE(l.avatar_dot);
  EXPECT_FLOAT_EQ(l.avatar_dot->y, l.avatar.max.y - 2);
}

// The box takes a quarter of the bar, held between 240 and 440, and is then cut to the span. A bar
// of 2400 would give 600 and gets 440; 700 would give 175 and gets 240; at 500 only 500 - 237 -
// 140 = 123 is left. A span of exactly 60 still shows the box, and anything less drops it.
TEST(TitleBar, SearchBoxAndPlaceholderOnNarrowBars) {
  struct Case {
    float width;
    bool box;
    float box_width;
  };
  // Span right end: R − 225 − 12; span left end 140.
  for (const auto& c : {Case{2400, true, 440}, Case{700, true, 240}, Case{500, true, 123}, Case{437, true, 60},
                        Case{436.9f, false, 0}, Case{300, false, 0}}) {
    SCOPED_TRACE(c.width);
    const auto l = layout_title_bar(ui::Rect{{0, 0}, {c.width, 35}}, {}, 60);
    ASSERT_EQ(l.search.has_value(), c.box);
    if (c.box) {
      EXPECT_FLOAT_EQ(l.search->width(), c.box_width);
    }
  }
  const auto l = layout_title_bar(ui::Rect{{0, 0}, {437 + 63, 35}}, {}, 60);
  ASSERT_TRUE(l.search);
  // The box is 123 wide here and the placeholder gets that less 52, which is 71.
  EXPECT_FLOAT_EQ(l.placeholder_width, 63 + 60 - 52);
}

TEST(TitleBar, BadgeAndDots) {
  EXPECT_EQ(cloud_jobs_badge_text(0), "");
  EXPECT_EQ(cloud_jobs_badge_text(1), "1");
  EXPECT_EQ(cloud_jobs_badge_text(9), "9");
  EXPECT_EQ(cloud_jobs_badge_text(10), "9+");
  EXPECT_EQ(cloud_jobs_badge_text(~0ull), "9+");
  EXPECT_FALSE(layout_title_bar(kBar, {.open_cloud_jobs = 0}, 60).badge);
  const auto l = layout_title_bar(kBar, {.unread = 2, .update_available = true, .open_cloud_jobs = 10}, 60);
  EXPECT_EQ(l.badge, std::optional<std::string>("9+"));
  // The badge is centred 2 inside the top right corner of the fourth button, which ends at x 128
  // and starts at y 5.5.
  EXPECT_EQ(l.badge_centre, (ui::Vec2{126, 7.5f}));
  ASSERT_TRUE(l.avatar_dot);
  // There is one dot for two facts. Unread items win and put it at the avatar's top; an update
  // alone puts it at the bottom.
  EXPECT_EQ(*l.avatar_dot, (ui::Vec2{l.avatar.max.x - 2, l.avatar.min.y + 2}));
}

TEST(TitleBar, PopupAnchors) {
  // The menu's x is the button's right edge less 200, but at least 8: 853 - 200 = 653, while 120 -
  // 200 would leave the screen. The inbox follows the same rule with 330.
  EXPECT_EQ(account_menu_anchor(ui::Rect{{100, 8}, {120, 28}}), (ui::Vec2{8, 36}));
  EXPECT_EQ(account_menu_anchor(ui::Rect{{833, 8}, {853, 28}}), (ui::Vec2{653, 36}));
  EXPECT_EQ(inbox_anchor(ui::Rect{{100, 5}, {124, 29}}), (ui::Vec2{8, 35}));
  EXPECT_EQ(inbox_anchor(ui::Rect{{803, 5}, {827, 29}}), (ui::Vec2{497, 35}));
  EXPECT_EQ(new_session_anchor(ui::Rect{{775, 5}, {799, 29}}), (ui::Vec2{715, 33}));
}

TEST(TitleBar, ArcPoints) {
  std::array<ui::Vec2, 20> buf;
  // Both ends of the step range count, so 0 to 16 gives 17 points, from 280 to 530 degrees.
  const auto pts = arc_points({0, 0}, 2, 0, 16, buf);
  ASSERT_EQ(pts.size(), 17u);
  EXPECT_NEAR(pts[0].x, 2 * std::cos(280 * std::numbers::pi / 180), 1e-5);
  EXPECT_NEAR(pts[16].y, 2 * std::sin(530 * std::numbers::pi / 180), 1e-5);
  EXPECT_TRUE(arc_points({0, 0}, 2, 5, 4, buf).empty());
  std::array<ui::Vec2, 3> small;
  EXPECT_EQ(arc_points({0, 0}, 2, 0, 16, small).size(), 3u);  // never past the buffer
}

TEST(TitleBar, EdgeDirections) {
  const ui::Rect screen{{0, 0}, {1000, 680}};
  // The order is top, bottom, left, right, and the case table below picks strips by that index.
  const auto strips = edge_strips(screen);
  ASSERT_EQ(strips.size(), 4u);
  EXPECT_EQ(strips[0].second, (ui::Rect{{0, 0}, {1000, 4}}));
  EXPECT_EQ(strips[1].second, (ui::Rect{{0, 676}, {1000, 680}}));
  EXPECT_EQ(strips[2].second, (ui::Rect{{0, 0}, {4, 680}}));
  EXPECT_EQ(strips[3].second, (ui::Rect{{996, 0}, {1000, 680}}));
  using D = ResizeDirection;
  struct Case {
    int strip;
    ui::Vec2 at;
    D dir;
  };
  // A corner reaches 12 along a strip: x 12 is still SouthWest, x 13 is South. Strips overlap at
  // the corners, so both strips that cover a corner have to name the same direction.
  for (const auto& c : {Case{0, {5, 1}, D::NorthWest}, Case{0, {995, 1}, D::NorthEast}, Case{0, {500, 1}, D::North},
                        Case{1, {12, 678}, D::SouthWest}, Case{1, {989, 678}, D::SouthEast}, Case{1, {13, 678}, D::South},
                        Case{2, {1, 10}, D::NorthWest}, Case{2, {1, 670}, D::SouthWest}, Case{2, {1, 300}, D::West},
                        Case{3, {998, 2}, D::NorthEast}, Case{3, {998, 679}, D::SouthEast}, Case{3, {998, 300}, D::East}}) {
    SCOPED_TRACE(c.strip);
    EXPECT_EQ(edge_resize_direction(strips[c.strip].first, strips[c.strip].second, c.at), c.dir);
  }
}

struct FakeShell final : WindowShell {
  int moves = 0;
  std::vector<ResizeDirection> resizes;
  bool maximized = false;
  void start_move() override { ++moves; }
  void begin_resize(ResizeDirection d) override { resizes.push_back(d); }
  bool maximized_or_fullscreen() const override { return maximized; }
};

class TitleBarClicks : public ::testing::Test {
 protected:
  test::UiHarness ui{test::HarnessOptions{.width = 1000, .height = 680}};
  FakeShell shell;
  // With an update available the pill exists, so every control has a place to click.
  TitleBarFacts facts{.update_available = true};
  std::vector<TitleBarAction> got;

  // Consumes the input queued before the call, so n has to be large enough for the whole gesture
  // to play out. Actions are appended, which is why tests clear the vector between gestures.
  void frames(int n) {
    ui.run_bare(n, [&] {
      auto a = show_title_bar(facts, &shell);
      got.insert(got.end(), a.begin(), a.end());
      show_window_edges(&shell);
    });
  }
};

TEST_F(TitleBarClicks, EachControlAnswersItsAction) {
  const auto l = layout_title_bar(kBar, facts, 60);
  struct Case {
    ui::Vec2 at;
    K kind;
  };
  const Case cases[] = {
      {l.left_buttons[0].center(), K::ToggleSidebar}, {l.left_buttons[1].center(), K::ToggleTools},
      {l.left_buttons[2].center(), K::ToggleAgentRuns}, {l.left_buttons[3].center(), K::ToggleCloudJobs},
      {l.search->center(), K::OpenSearch},           {l.update_pill->center(), K::InstallUpdate},
      {l.new_session.center(), K::OpenNewSessionMenu}, {l.inbox.center(), K::ToggleInbox},
      {l.avatar.center(), K::ToggleAccountMenu},     {l.minimize.center(), K::Minimize},
      {l.maximize.center(), K::ToggleMaximize},      {l.close.center(), K::Close},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    got.clear();
    ui.click(c.at.x, c.at.y);
    frames(4);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, c.kind);
  }
}

TEST_F(TitleBarClicks, DoubleClickOnTheEmptyBarOnly) {
  // This point is bare bar: the left buttons end at 128 and the search box starts at 405.5 - 125 =
  // 280.5.
  ui.double_click(200, 17);
  frames(7);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, K::ToggleMaximize);
  got.clear();
  const auto l = layout_title_bar(kBar, facts, 60);
  ui.double_click(l.left_buttons[0].center().x, l.left_buttons[0].center().y);
  frames(7);
  // The button takes both clicks; the bar never sees a double-click.
  EXPECT_FALSE(got.empty());
  for (const auto& a : got) EXPECT_EQ(a.kind, K::ToggleSidebar);
}

TEST_F(TitleBarClicks, DraggingTheEmptyBarStartsOneMove) {
  ui.move_mouse(200, 17);
  ui.mouse_button(0, true);
  ui.move_mouse(220, 20);
  ui.move_mouse(260, 22);
  ui.mouse_button(0, false);
  frames(6);
  EXPECT_EQ(shell.moves, 1);
  EXPECT_TRUE(got.empty());
  const auto l = layout_title_bar(kBar, facts, 60);
  // The same gesture begun on the search box belongs to the box, so the move count stays at 1.
  ui.move_mouse(l.search->center().x, 17);
  ui.mouse_button(0, true);
  ui.move_mouse(l.search->center().x + 60, 20);
  ui.mouse_button(0, false);
  frames(5);
  EXPECT_EQ(shell.moves, 1);
}

TEST_F(TitleBarClicks, AFastDragThatLeavesTheBarStillMovesTheWindow) {
  ui.move_mouse(200, 17);
  ui.mouse_button(0, true);
  // A single jump from y 17 to y 300 leaves the 35-high bar at once, so the drag has to be
  // credited to the place of the press.
  ui.move_mouse(230, 300);
  ui.mouse_button(0, false);
  frames(6);
  EXPECT_EQ(shell.moves, 1);
}

TEST_F(TitleBarClicks, TheCornerStripTakesThePressFromTheCloseButton) {
  // Both heights lie in the top strip, the right strip and the close button together. One resize
  // has to come out, not two, and no Close.
  for (const float y : {1.0f, 3.5f}) {
    SCOPED_TRACE(y);
    shell.resizes.clear();
    got.clear();
    ui.move_mouse(998, y);
    ui.mouse_button(0, true);
    ui.mouse_button(0, false);
    frames(6);
    EXPECT_EQ(shell.resizes, (std::vector<ResizeDirection>{ResizeDirection::NorthEast}));
    EXPECT_TRUE(got.empty());
  }
  // Just inside the strips the button is clicked as usual.
  ui.click(990, 10);
  frames(5);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, K::Close);
}

TEST_F(TitleBarClicks, EdgesResizeOnlyInTheNormalState) {
  ui.move_mouse(998, 300);
  ui.mouse_button(0, true);
  ui.mouse_button(0, false);
  ui.move_mouse(2, 678);
  ui.mouse_button(0, true);
  ui.mouse_button(0, false);
  frames(7);
  EXPECT_EQ(shell.resizes, (std::vector<ResizeDirection>{ResizeDirection::East, ResizeDirection::SouthWest}));
  // The same press that resized before now adds nothing, and the pointer keeps its plain arrow
  // over the edge.
  shell.maximized = true;
  ui.move_mouse(998, 300);
  ui.mouse_button(0, true);
  ui.mouse_button(0, false);
  frames(4);
  EXPECT_EQ(shell.resizes.size(), 2u);
  EXPECT_EQ(ui.mouse_cursor(), ImGuiMouseCursor_Arrow);
}

}  // namespace
}  // namespace drav::app
