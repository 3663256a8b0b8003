#include "pane/output_scroll.h"

#include <gtest/gtest.h>

namespace drav::pane {
namespace {

constexpr float kLine = 16.0f;

// One frame: plan, then the area is drawn at the planned offset (clamped as the toolkit does
// to the last frame's content) with `content` of content in `visible` of height.
struct Area {
  OutputScroll s;
  float visible = 400;
  float content = 400;
  float drawn_at = 0;
  bool repaint = false;
  void frame(ScrollAsk ask, float scroll_to_latest) {
    const float last_max = std::max(0.0f, content - visible);
    if (auto y = plan_output_scroll(s, ask, kLine)) drawn_at = std::clamp(*y, 0.0f, last_max);
    content = scroll_to_latest;
    repaint = note_output_scroll(s, ScrollSeen{drawn_at, visible, content, false});
  }
};

TEST(OutputScroll, FollowsGrowingOutputAndCatchesUpInOneMoreFrame) {
  Area a;
  a.frame({}, 400);
  EXPECT_FALSE(a.repaint);
  // A command was submitted and its output grows past the area.
  a.frame({.new_block = true}, 1000);
  EXPECT_TRUE(a.repaint);  // drawn before its new content was known
  a.frame({}, 1000);
  EXPECT_FLOAT_EQ(a.drawn_at, 600);
  EXPECT_FALSE(a.repaint);
  a.frame({}, 5000);
  a.frame({}, 5000);
  EXPECT_FLOAT_EQ(a.drawn_at, 4600);
  EXPECT_TRUE(a.s.follow);
}

TEST(OutputScroll, ScrollingUpStopsFollowingUntilTheBottomIsReached) {
  Area a;
  a.frame({.new_block = true}, 2000);
  a.frame({}, 2000);
  ASSERT_FLOAT_EQ(a.drawn_at, 1600);
  // One notch up moves three lines of the output font.
  a.frame({.wheel = 1}, 2000);
  EXPECT_FLOAT_EQ(a.drawn_at, 1600 - 3 * kLine);
  EXPECT_FALSE(a.s.follow);
  // New output does not pull the view back down.
  a.frame({}, 3000);
  a.frame({}, 3000);
  EXPECT_FLOAT_EQ(a.drawn_at, 1600 - 3 * kLine);
  EXPECT_FALSE(a.repaint);
  // Back at the bottom, it follows again.
  a.frame({.wheel = -100}, 3000);
  EXPECT_FLOAT_EQ(a.drawn_at, 2600);
  EXPECT_TRUE(a.s.follow);
  a.frame({}, 3500);
  a.frame({}, 3500);
  EXPECT_FLOAT_EQ(a.drawn_at, 3100);
}

TEST(OutputScroll, ANewCommandBringsItsBlockIntoViewAfterAScrollUp) {
  Area a;
  a.frame({.new_block = true}, 2000);
  a.frame({.key = ScrollKey::Top}, 2000);
  EXPECT_FLOAT_EQ(a.drawn_at, 0);
  EXPECT_FALSE(a.s.follow);
  a.frame({.new_block = true}, 2100);
  a.frame({}, 2100);
  EXPECT_FLOAT_EQ(a.drawn_at, 1700);
  EXPECT_TRUE(a.s.follow);
}

TEST(OutputScroll, PageAndEndKeys) {
  struct Case {
    ScrollKey key;
    float want;
    bool follow;
  };
  // From the bottom (offset 1600 of 2000 in a 400-high area).
  const Case cases[] = {{ScrollKey::PageUp, 1200, false},
                        {ScrollKey::PageDown, 1600, true},
                        {ScrollKey::Top, 0, false},
                        {ScrollKey::Bottom, 1600, true}};
  for (const Case& c : cases) {
    Area a;
    a.frame({.new_block = true}, 2000);
    a.frame({}, 2000);
    a.frame({.key = c.key}, 2000);
    EXPECT_FLOAT_EQ(a.drawn_at, c.want) << int(c.key);
    EXPECT_EQ(a.s.follow, c.follow) << int(c.key);
  }
  // Two pages up, then one down: a page is the area's height; the top stops the way up.
  Area a;
  a.frame({.new_block = true}, 1000);
  a.frame({}, 1000);
  a.frame({.key = ScrollKey::PageUp}, 1000);
  a.frame({.key = ScrollKey::PageUp}, 1000);
  EXPECT_FLOAT_EQ(a.drawn_at, 0);
  a.frame({.key = ScrollKey::PageDown}, 1000);
  EXPECT_FLOAT_EQ(a.drawn_at, 400);
  EXPECT_FALSE(a.s.follow);
}

TEST(OutputScroll, ADraggedScrollBarDecidesWhetherToFollow) {
  OutputScroll s;
  plan_output_scroll(s, {.new_block = true}, kLine);
  note_output_scroll(s, {1600, 400, 2000, false});
  EXPECT_TRUE(s.follow);
  note_output_scroll(s, {900, 400, 2000, true});
  EXPECT_FALSE(s.follow);
  EXPECT_EQ(plan_output_scroll(s, {}, kLine), std::nullopt);
  note_output_scroll(s, {1600, 400, 2000, true});
  EXPECT_TRUE(s.follow);
}

// A newly opened filter bar asks for its card to be in view: as far as that takes, with 8 of
// room at the edge, and a view moved off the bottom no longer follows new output.
TEST(OutputScroll, ARevealedSpanComesIntoViewAsFarAsItTakes) {
  struct Case {
    const char* name;
    std::pair<float, float> span;
    float want;
    bool follow;
  };
  // The view follows the end of 2000 in a 400-high area: it shows 1600 to 2000.
  const Case cases[] = {{"above", {300, 360}, 292, false},
                        {"in view", {1700, 1760}, 1600, true},
                        {"across the top edge", {1580, 1640}, 1572, false},
                        {"taller than the area", {100, 900}, 92, false}};
  for (const Case& c : cases) {
    Area a;
    a.frame({.new_block = true}, 2000);
    a.frame({}, 2000);
    a.frame({.reveal = c.span}, 2000);
    EXPECT_FLOAT_EQ(a.drawn_at, c.want) << c.name;
    EXPECT_EQ(a.s.follow, c.follow) << c.name;
    // It stays there as more output comes.
    a.frame({}, 2100);
    EXPECT_FLOAT_EQ(a.drawn_at, c.want) << c.name;
  }
  // Below a view scrolled to the top: its bottom comes up to the area's foot.
  Area a;
  a.frame({.new_block = true}, 2000);
  a.frame({.key = ScrollKey::Top}, 2000);
  a.frame({.reveal = std::pair{900.0f, 960.0f}}, 2000);
  EXPECT_FLOAT_EQ(a.drawn_at, 568);
}

}  // namespace
}  // namespace drav::pane
