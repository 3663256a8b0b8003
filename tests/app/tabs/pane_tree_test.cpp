/*
 * Drives the pane tree first by hand on trees of one to three panes, then through ten thousand
 * random operations on a whole App. The small tests fix the return values and the shape left by
 * splitting, removing and finding. The random test walks all tabs after each step to check ids,
 * ratios and the active index. Panes are addressed by id, so an id may occur once across all tabs.
 */
#include "app/tabs/pane_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "app/tabs/tab_ops.h"
#include "app/tabs/pane_tree_view.h"
#include "settings/settings_store.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

// The folder follows from the id, so 4 gives "/work/4" and an inherited folder shows which pane it
// came from.
Pane pane_with(std::uint64_t id) {
  Pane p;
  p.id = id;
  p.cwd = "/work/" + std::to_string(id);
  return p;
}

TEST(PaneTree, SingleLeafCountsOneAndIsNeverRemoved) {
  PaneTree t(pane_with(0));
  EXPECT_EQ(pane_count(t), 1u);
  // Removing the last pane is refused with false, since a tree has no empty state to fall back to.
  EXPECT_FALSE(remove_pane_from_tree(t, 0));
  EXPECT_TRUE(t.is_leaf());
  EXPECT_EQ(t.leaf()->id, 0u);
}

TEST(PaneTree, SplitKeepsOldPaneFirstAndCopiesOnlyTheFolder) {
  PaneTree t(pane_with(0));
  t.leaf()->prompt_text = "typed";
  ASSERT_TRUE(split_pane_in_tree(t, 0, false, 1));
  auto* s = t.split();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->axis, SplitAxis::Horizontal);
  EXPECT_FLOAT_EQ(s->ratio, 0.5f);
  EXPECT_EQ(s->first->leaf()->id, 0u);
  EXPECT_EQ(s->first->leaf()->prompt_text, "typed");
  const Pane* fresh = s->second->leaf();
  EXPECT_EQ(fresh->id, 1u);
  EXPECT_EQ(fresh->cwd, "/work/0");
  EXPECT_TRUE(fresh->context_refresh_requested);
  EXPECT_TRUE(fresh->prompt_text.empty());
  // Pane 1 is itself the second half, so its leaf turns into a nested split and the outer one
  // stays as it was.
  ASSERT_TRUE(split_pane_in_tree(t, 1, true, 2));
  EXPECT_EQ(t.split()->second->split()->axis, SplitAxis::Vertical);
  // An unknown id returns false and adds nothing, which keeps the count at 3.
  EXPECT_FALSE(split_pane_in_tree(t, 99, false, 3));
  EXPECT_EQ(pane_count(t), 3u);
}

TEST(PaneTree, RemovingFirstLiftsTheSiblingSubtreeWhole) {
  PaneTree t(pane_with(0));
  ASSERT_TRUE(split_pane_in_tree(t, 0, false, 1));
  ASSERT_TRUE(split_pane_in_tree(t, 1, true, 2));
  // A ratio other than the 0.5 of a new split shows that the sibling node moves up as it is and is
  // not built again.
  t.split()->second->split()->ratio = 0.3f;
  ASSERT_TRUE(remove_pane_from_tree(t, 0));
  auto* s = t.split();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->axis, SplitAxis::Vertical);
  EXPECT_FLOAT_EQ(s->ratio, 0.3f);
  EXPECT_EQ(first_leaf(t).id, 1u);
  EXPECT_FALSE(pane_tree_contains(t, 0));
}

TEST(PaneTree, FindWalksFirstBeforeSecond) {
  PaneTree t = make_split(SplitAxis::Horizontal, PaneTree(pane_with(4)),
                          make_split(SplitAxis::Vertical, PaneTree(pane_with(5)), PaneTree(pane_with(6))));
  std::vector<std::uint64_t> order;
  for_each_pane(t, [&](const Pane& p) { order.push_back(p.id); });
  EXPECT_EQ(order, (std::vector<std::uint64_t>{4, 5, 6}));
  ASSERT_NE(find_pane(t, 6), nullptr);
  EXPECT_EQ(find_pane(t, 6)->id, 6u);
  EXPECT_EQ(find_pane(t, 7), nullptr);
}

class PaneTreeProperty : public drav::test::TempHomeTest {};

// Random splits, closes and finds keep the window's invariants.
TEST_F(PaneTreeProperty, RandomOperationsKeepInvariants) {
  settings::update_settings([](settings::DravSettings& s) { s.agent_first = false; });
  App app = App::make();
  // The fixed seed repeats the same raw draws in each run, so a failing step can be reached again.
  std::mt19937_64 rng(1234);
  std::uint64_t last_id = 0;
  for (int step = 0; step < 10000; ++step) {
    auto op = rng() % 10;
    if (op < 4) {
      split_focused_pane(app, rng() % 2);
    } else if (op < 7) {
      std::vector<std::uint64_t> ids;
      for (auto& t : app.tabs) for_each_pane(t.root, [&](const Pane& p) { ids.push_back(p.id); });
      // The checks of the step before guarantee at least one pane, so the modulus is never zero.
      // Closing the last pane must still leave a tab.
      close_pane(app, ids[rng() % ids.size()]);
    } else if (op < 8) {
      add_tab(app, std::nullopt);
    } else if (op < 9) {
      app.active_tab = rng() % app.tabs.size();
      auto& tab = app.active();
      std::vector<std::uint64_t> ids;
      for_each_pane(tab.root, [&](const Pane& p) { ids.push_back(p.id); });
      tab.focused = ids[rng() % ids.size()];
    } else {
      // Drag a divider somewhere, finite or not.
      auto& tab = app.active();
      if (auto* s = tab.root.split()) {
        float pos = std::uniform_real_distribution<float>(-500, 1500)(rng);
        if (rng() % 5 == 0) pos = std::nanf("");
        // The width comes out as 0, 400 or 800. A zero width on a horizontal split or a NaN
        // pointer gives no ratio, and the old one then stays.
        auto r = divider_ratio(s->axis == SplitAxis::Horizontal, pane::Rect{0, 0, float(rng() % 3) * 400, 300},
                               pos, true);
        if (r) s->ratio = *r;
      }
    }
    ASSERT_FALSE(app.tabs.empty());
    ASSERT_LT(app.active_tab, app.tabs.size());
    std::set<std::uint64_t> seen;
    for (auto& t : app.tabs) {
      ASSERT_GE(pane_count(t.root), 1u);
      std::function<void(const PaneTree&)> walk = [&](const PaneTree& n) {
        if (auto* p = n.leaf()) {
          // The set is shared by all tabs, so a pane id repeated in another tab is caught too.
          ASSERT_TRUE(seen.insert(p->id).second) << "duplicate id " << p->id;
          // The counter has to stay above each id in use, or a later split would hand out a
          // duplicate.
          ASSERT_LT(p->id, app.next_pane_id);
          return;
        }
        auto* s = n.split();
        ASSERT_TRUE(std::isfinite(s->ratio));
        ASSERT_GE(s->ratio, 0.12f - 1e-6f);
        ASSERT_LE(s->ratio, 0.88f + 1e-6f);
        walk(*s->first);
        walk(*s->second);
      };
      walk(t.root);
    }
    // A counter that never falls means the id of a closed pane does not come back for a new one.
    ASSERT_GE(app.next_pane_id, last_id);
    last_id = app.next_pane_id;
  }
}

}  // namespace
}  // namespace drav::app
