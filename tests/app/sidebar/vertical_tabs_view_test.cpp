/*
 * Runs the sidebar and its options popup in a UI harness with simulated mouse and keyboard input,
 * and checks the actions that come back. A test fills the rows, draws a frame or more so that
 * there is something to hit, queues input, and lets settle() play it out before looking at the
 * results. The Sidebar struct keeps what must last from frame to frame and collects every action
 * that is not empty. Nothing here carries an action out, so the rows stay as the test set them.
 */
#include <gtest/gtest.h>

#include "app/settings_view/widgets.h"
#include <imgui.h>

#include <vector>

#include "app/chrome/panel_parts.h"
#include "app/sidebar/vertical_tabs.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

using namespace vertical_tabs_action;

TabRowInfo view_row(std::uint64_t pane, std::string title, bool focused = false, std::uint8_t last_session = 0) {
  TabRowInfo r;
  r.title = std::move(title);
  r.folder = "~/src";
  r.pane_id = pane;
  // Ids below 10 all fall into tab 0, which is why the expected ActivatePane values begin with 0
  // and then name the pane.
  r.tab_index = pane / 10;
  r.pane_count = 1;
  r.is_focused = focused;
  r.last_session = last_session;
  return r;
}

// Drives the sidebar in the harness and keeps every frame's outcome.
struct Sidebar {
  test::UiHarness ui;
  std::vector<TabRowInfo> rows;
  VerticalTabsState state;
  TabSettings settings;
  std::optional<std::uint64_t> rename_target;
  bool rename_focus = false;
  std::string rename_text;
  bool rename_finished = false;
  std::vector<VerticalTabsAction> actions;
  const ScreenRect panel{0, 0, 290, 700};

  // Keeps the details from showing up when the simulated pointer rests on a row.
  Sidebar() { settings.show_details_on_hover = false; }

  void frames(int n) {
    ui.run(n, [this] {
      // The box is made anew each frame. The text lives outside it and is reached by pointer, so
      // typing is kept.
      RenameBox box{rename_target, rename_focus, &rename_text, false};
      auto a = draw_vertical_tabs(panel, rows, state, settings, box);
      // The focus request lasts one frame. If it stayed set, the box would be asked to take the
      // focus again in each frame and could not lose it.
      rename_focus = false;
      // Collected with |= because the next frame starts with a new box whose flag is false.
      rename_finished |= box.finished;
      if (!std::holds_alternative<std::monostate>(a)) actions.push_back(a);
    });
  }
  // Draws until the queued input is used up, then once more so that the effect of the last step is
  // seen.
  void settle() {
    while (ui.pending_steps() > 0) frames(1);
    frames(1);
  }
  // Centre of the i-th listed row, a point away from its close button.
  ImVec2 row_point(std::size_t i) const {
    // Rows repeat at their height plus a gap of 3. The index is the position in the list as shown,
    // not in rows: agent rows move to the front.
    const float top = kFirstRowOffset + float(i) * (row_height(settings.density) + 3.0f);
    return ImVec2(120.0f, top + row_height(settings.density) * 0.5f);
  }
  ImVec2 close_point(std::size_t i) const {
    const float top = kFirstRowOffset + float(i) * (row_height(settings.density) + 3.0f);
    // The x works out as 290 - 27 = 263, far from the 120 that row_point uses.
    return ImVec2(panel.max_x - 8.0f - 6.0f - 13.0f, top + row_height(settings.density) * 0.5f);
  }
  // Reads the current ImGui style, so the harness must be alive. Positions in the layout count
  // from the bar's left edge, hence the 8 added by callers.
  FilterBarLayout bar() const { return filter_bar_layout(panel.max_x - 16.0f, ImGui::GetStyle().ItemSpacing.x); }
  ImVec2 options_point() const { return ImVec2(8.0f + bar().options_x + 10.0f, 18.0f); }
};

TEST(SidebarClicks, EachGestureGivesItsAction) {
  struct Case {
    const char* what;
    int gesture;  // 0 primary, 1 secondary, 2 middle, 3 double, 4 close button
    std::size_t row;
    std::optional<VerticalTabsAction> want;
  };
  // The menu for a secondary click opens at x 284, beside the list, and not at the pointer's 120.
  const Case cases[] = {
      {"primary on another row", 0, 1, VerticalTabsAction{ActivatePane{0, 2}}},
      {"primary on the focused row", 0, 0, std::nullopt},
      {"secondary", 1, 1, VerticalTabsAction{OpenPaneMenu{2, 8.0f + 274.0f + 2.0f, kFirstRowOffset + 71.0f}}},
      {"middle", 2, 1, VerticalTabsAction{ClosePane{2}}},
      {"close button", 4, 1, VerticalTabsAction{ClosePane{2}}},
  };
  for (const auto& c : cases) {
    Sidebar s;
    s.rows = {view_row(1, "focused", true), view_row(2, "other")};
    // ImGui decides what the mouse is over from windows drawn earlier, so the sidebar must exist
    // before the click.
    s.frames(2);
    const ImVec2 p = c.gesture == 4 ? s.close_point(c.row) : s.row_point(c.row);
    // Gestures 0 to 2 equal ImGui's numbers for the left, right and middle button and are passed
    // on unchanged. The close button is a left click at another point.
    if (c.gesture == 3)
      s.ui.double_click(p.x, p.y);
    else
      s.ui.click_button(p.x, p.y, c.gesture == 4 ? 0 : c.gesture);
    s.settle();
    if (!c.want) {
      EXPECT_TRUE(s.actions.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(s.actions.size(), 1u) << c.what;
    EXPECT_EQ(s.actions[0], *c.want) << c.what;
  }
}

TEST(SidebarClicks, DoubleClickRenamesAfterTheFirstClickActivates) {
  Sidebar s;
  s.rows = {view_row(1, "focused", true), view_row(2, "other")};
  s.frames(2);
  s.ui.double_click(s.row_point(1).x, s.row_point(1).y);
  s.settle();
  // The first click reports its action at once instead of waiting to see whether a second one
  // follows.
  ASSERT_EQ(s.actions.size(), 2u);
  EXPECT_EQ(s.actions[0], VerticalTabsAction(ActivatePane{0, 2}));
  EXPECT_EQ(s.actions[1], VerticalTabsAction(StartRename{2}));
}

TEST(SidebarClicks, UntouchedOnlySessionHasNoCloseButtonButMiddleClickCloses) {
  Sidebar s;
  // The last argument marks the only session as untouched, which takes its close button away. A
  // click at that place then lands on the focused row and gives no action.
  s.rows = {view_row(7, "New session", true, 2)};
  s.frames(2);
  s.ui.click(s.close_point(0).x, s.close_point(0).y);  // where the button would be: the focused row
  s.settle();
  EXPECT_TRUE(s.actions.empty());
  s.ui.click_button(s.row_point(0).x, s.row_point(0).y, 2);
  s.settle();
  ASSERT_EQ(s.actions.size(), 1u);
  EXPECT_EQ(s.actions[0], VerticalTabsAction(ClosePane{7}));
}

TEST(SidebarClicks, AgentRowsListFirstAndHoverIsReported) {
  Sidebar s;
  s.rows = {view_row(1, "terminal"), view_row(2, "agent")};
  s.rows[1].is_agent = true;
  s.frames(1);
  // Position 0 shows rows[1], the agent, and position 1 shows rows[0], so the click below yields
  // pane 1.
  s.ui.move_mouse(s.row_point(0).x, s.row_point(0).y);
  s.settle();
  EXPECT_EQ(s.state.hovered_pane, 2u);
  s.ui.click(s.row_point(1).x, s.row_point(1).y);
  s.settle();
  ASSERT_EQ(s.actions.size(), 1u);
  EXPECT_EQ(s.actions[0], VerticalTabsAction(ActivatePane{0, 1}));
}

TEST(SidebarClicks, NewSessionButtonOpensItsMenuBelowIt) {
  Sidebar s;
  s.rows = {view_row(1, "a", true)};
  s.frames(1);
  const auto b = s.bar();
  s.ui.click(8.0f + b.plus_x + 10.0f, 18.0f);
  s.settle();
  ASSERT_EQ(s.actions.size(), 1u);
  // The menu starts at the button's left edge, and 4 below its bottom: 8 + 20 + 4 = 32.
  EXPECT_EQ(s.actions[0], VerticalTabsAction(OpenNewSessionMenu{8.0f + b.plus_x, 8.0f + 20.0f + 4.0f}));
}

TEST(SidebarClicks, RenameBoxTakesFocusAndFinishesOnEnter) {
  Sidebar s;
  s.rows = {view_row(1, "a", true), view_row(2, "b")};
  s.rename_target = 2;
  s.rename_focus = true;
  s.rename_text = "old";
  s.frames(2);
  // Selects "old" so that the typed text replaces it and is not added to it.
  s.ui.chord(ImGuiMod_Ctrl | ImGuiKey_A);
  s.ui.type_text("renamed");
  s.ui.chord(ImGuiKey_Enter);
  s.settle();
  EXPECT_EQ(s.rename_text, "renamed");
  EXPECT_TRUE(s.rename_finished);
  // The result travels through the text and the finished flag, not through an action.
  EXPECT_TRUE(s.actions.empty());
}

TEST(SidebarClicks, RenameBoxFinishesWhenFocusIsLost) {
  Sidebar s;
  s.rows = {view_row(1, "a", true), view_row(2, "b")};
  s.rename_target = 2;
  s.rename_focus = true;
  s.frames(3);
  // Having the focus without any input must not end the rename; only the click further down does.
  EXPECT_FALSE(s.rename_finished);
  s.ui.click(s.row_point(0).x, s.row_point(0).y);
  s.settle();
  EXPECT_TRUE(s.rename_finished);
}

TEST(ViewOptions, OpeningClickKeepsItOpenSecondClickCloses) {
  Sidebar s;
  s.rows = {view_row(1, "a", true)};
  s.frames(1);
  s.ui.click(s.options_point().x, s.options_point().y);
  s.settle();
  EXPECT_TRUE(s.state.options_open);
  // The click that opened the popup also lies outside it, so it must not count as an outside press
  // in the frames that follow. In the same way the second click has to close it without opening it
  // again.
  s.frames(3);
  EXPECT_TRUE(s.state.options_open);
  s.ui.click(s.options_point().x, s.options_point().y);
  s.settle();
  EXPECT_FALSE(s.state.options_open);
  EXPECT_TRUE(s.actions.empty());
}

TEST(ViewOptions, EscapeAndAnOutsidePressClose) {
  {
    Sidebar s;
    s.rows = {view_row(1, "a", true)};
    s.state.options_open = true;
    s.frames(2);
    s.ui.chord(ImGuiKey_Escape);
    s.frames(1);
    EXPECT_FALSE(s.state.options_open);
  }
  {
    Sidebar s;
    s.rows = {view_row(1, "a", true)};
    s.state.options_open = true;
    s.frames(2);
    // Well to the right of the panel, which ends at 290.
    s.ui.click(700, 600);
    s.settle();
    EXPECT_FALSE(s.state.options_open);
  }
}

TEST(ViewOptions, EscapeIsTakenEvenWhileTheFilterHasFocus) {
  Sidebar s;
  s.rows = {view_row(1, "a", true)};
  s.frames(1);
  s.ui.click(8.0f + 18.0f + 20.0f, 18.0f);  // into the filter box
  s.settle();
  // Opened through the state, because a click on the options button would take the focus out of
  // the filter.
  s.state.options_open = true;
  s.frames(2);
  s.ui.chord(ImGuiKey_Escape);
  s.frames(1);
  EXPECT_FALSE(s.state.options_open);
  EXPECT_NE(s.ui.key_owner(ImGuiKey_Escape), 0u);
}

TEST(ViewOptions, OnlyARealChangeReportsSettingsChanged) {
  Sidebar s;
  s.rows = {view_row(1, "a", true)};
  s.frames(1);
  s.ui.click(s.options_point().x, s.options_point().y);
  s.settle();
  s.frames(2);
  // The popup must have been drawn for its rectangle to be known, hence the frames before this.
  auto r = view_options_area_rect();
  ASSERT_TRUE(r);
  // "View as": segment 0 is the current "Panes", segment 1 "Tabs".
  const float seg_w = (165.0f - 8.0f) / 2.0f;
  const float sy = r->min_y + 27.3f + 14.0f;
  // A segment is (165 - 8) / 2 = 78.5 wide, so the centres lie 59.25 and 137.75 right of the
  // popup's edge.
  s.ui.click(r->min_x + 16.0f + 4.0f + seg_w * 0.5f, sy);
  s.settle();
  EXPECT_TRUE(s.actions.empty());
  EXPECT_EQ(s.settings.view_as, ViewAs::Panes);
  EXPECT_TRUE(s.state.options_open);
  s.ui.click(r->min_x + 16.0f + 4.0f + seg_w * 1.5f, sy);
  s.settle();
  ASSERT_EQ(s.actions.size(), 1u);
  EXPECT_EQ(s.actions[0], VerticalTabsAction(SettingsChanged{}));
  // The setting is changed in place, and the action only tells that something changed.
  EXPECT_EQ(s.settings.view_as, ViewAs::Tabs);
}

TEST(ViewOptions, OptionRowsAndCheckRowReportChanges) {
  test::UiHarness ui;
  int value = 0;
  bool flag = true;
  int changes = 0;
  auto draw = [&] {
    ImGui::SetCursorScreenPos(ImVec2(20, 100));
    // Without spacing the rows follow each other every 20, which the click heights 130 and 150
    // rely on.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    changes += option_choice(value, 0, "zero") ? 1 : 0;  // 100..120
    changes += option_choice(value, 1, "one") ? 1 : 0;   // 120..140
    changes += popup_check_toggle(flag, "flag") ? 1 : 0;  // 140..160
    ImGui::PopStyleVar();
  };
  auto click = [&](float y) {
    // Reset for each click, so the count covers this click's frames alone.
    changes = 0;
    ui.click(60, y);
    ui.run(4, draw);
  };
  ui.run(1, draw);
  click(130);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(changes, 1);
  click(130);  // the selected row again
  EXPECT_EQ(value, 1);
  EXPECT_EQ(changes, 0);
  click(150);
  EXPECT_FALSE(flag);
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace drav::app
