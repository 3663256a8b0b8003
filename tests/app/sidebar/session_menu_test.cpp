/*
 * Checks the session menu from the facts it is built on to the action that a click reports. The
 * facts come from the App and from what is known about sign-in, phone and terms; they decide which
 * entries can be used. The Menu helper draws the menu at a fixed place and records actions, so the
 * click tests depend on row heights. A zero action code means that nothing was chosen.
 */
#include "app/sidebar/session_menu.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "sidebar_fixtures.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

using namespace testing;

App app_of(Tab t) {
  App app;
  app.tabs.push_back(std::move(t));
  return app;
}

TEST(SessionMenu, FactsCountOnlyVisibleTabs) {
  const HandoffFacts signed_in{true, std::nullopt, std::nullopt};
  App app = app_of(make_tab(pane_with(0)));
  EXPECT_TRUE(session_menu_facts(app, 0, signed_in).is_last_session);
  EXPECT_STREQ(close_entry_label(true), "Close and start a fresh session");
  Tab hidden = make_tab(pane_with(1));
  hidden.hidden = true;
  app.tabs.push_back(std::move(hidden));
  // The hidden tab does not count, so pane 0 is still the last session that the user can see, and
  // closing it has to start a fresh one.
  EXPECT_TRUE(session_menu_facts(app, 0, signed_in).is_last_session);
  EXPECT_FALSE(session_menu_facts(app, 1, signed_in).is_last_session);  // the hidden tab's own pane
  app.tabs.push_back(make_tab(pane_with(2)));
  EXPECT_FALSE(session_menu_facts(app, 0, signed_in).is_last_session);
  EXPECT_STREQ(close_entry_label(false), "Close");
  // Back to a single visible tab. Splitting it then gives two panes, which shows that panes count
  // as well as tabs.
  app.tabs.pop_back();
  split_pane_in_tree(app.tabs[0].root, 0, false, 3);
  EXPECT_FALSE(session_menu_facts(app, 0, signed_in).is_last_session);

  // An unknown pane id gives the neutral facts. An absent handoff state reads as the text for an
  // empty conversation, so the menu has a reason to show for a terminal pane too.
  const auto gone = session_menu_facts(app, 99, signed_in);
  EXPECT_FALSE(gone.is_last_session);
  EXPECT_FALSE(gone.has_conversation);
  EXPECT_FALSE(gone.handoff_state);
  EXPECT_EQ(handoff_reason_text(gone.handoff_state),
            "Say something first — an empty conversation has nothing to hand off.");

  App agent = app_of(make_tab(agent_pane(5)));
  const auto f = session_menu_facts(agent, 5, signed_in);
  EXPECT_TRUE(f.has_conversation);
  EXPECT_EQ(f.handoff_state, HandoffReason::EmptyConversation);
}

TEST(SessionMenu, HandoffReasonsInTheirOrder) {
  struct Case {
    bool signed_in;
    std::optional<bool> linked, terms;
    bool live, busy, empty;
    HandoffReason want;
  };
  // Each row removes the obstacle reported by the row before and leaves later ones in place, so
  // the table fixes the order of the checks. An unset linked or terms value means not known and
  // does not block; an explicit false does.
  const Case cases[] = {
      {false, false, false, true, true, true, HandoffReason::NotSignedIn},
      {true, false, false, true, true, true, HandoffReason::LiveOnPhone},
      {true, false, false, false, true, true, HandoffReason::NoPhoneLinked},
      {true, std::nullopt, false, false, true, true, HandoffReason::TermsNotAccepted},
      {true, true, std::nullopt, false, true, true, HandoffReason::TurnRunning},
      {true, std::nullopt, std::nullopt, false, false, true, HandoffReason::EmptyConversation},
      {true, true, true, false, false, false, HandoffReason::Available},
  };
  for (const auto& c : cases) {
    Pane p = agent_pane(0);
    // A handoff state that is set, even to 0, marks the conversation as live on the phone; it is
    // the presence that counts.
    if (c.live) p.agent->handoff_state = 0;
    p.agent->turn_running = c.busy;
    if (!c.empty) p.agent->transcript.push_back({true, "hello", std::nullopt});
    EXPECT_EQ(handoff_availability(*p.agent, HandoffFacts{c.signed_in, c.linked, c.terms}), c.want);
  }
  EXPECT_EQ(handoff_reason_text(HandoffReason::TurnRunning),
            "Wait for this turn to finish, or stop it — a running turn can't be handed off.");
  EXPECT_EQ(handoff_reason_text(HandoffReason::NotSignedIn),
            "Sign in first — Drav in the cloud continues the conversation under your account.");
  EXPECT_EQ(handoff_reason_text(HandoffReason::Available), std::nullopt);
}

TEST(SessionMenu, RequestsForTheSamePaneCloseForAnotherMove) {
  SessionMenuState s;
  toggle_session_menu(s, 4, 10, 20);
  EXPECT_TRUE(s.open);
  // A request for another pane moves the open menu, both pane id and position. The same pane asked
  // for again closes it.
  toggle_session_menu(s, 5, 30, 40);
  EXPECT_TRUE(s.open);
  EXPECT_EQ(s.pane_id, 5u);
  EXPECT_EQ(s.x, 30);
  toggle_session_menu(s, 5, 30, 40);
  EXPECT_FALSE(s.open);
}

TEST(SessionMenu, SwatchesFollowTheThemeAtTheClick) {
  ui::set_theme_mode(0);
  EXPECT_EQ(tab_swatch_colour(2), ui::rgb(0x6F, 0xBF, 0x4E));
  ui::set_theme_mode(1);
  EXPECT_EQ(tab_swatch_colour(2), ui::rgb(0x2F, 0x6B, 0x1C));
  // Puts mode 0 back, since the theme is shared with tests that run later in the same process.
  ui::set_theme_mode(0);
}

// The menu at (300, 100): entries 30 high from 106, the phone row 26 high without a reason.
struct Menu {
  test::UiHarness ui;
  SessionMenuState state{true, 9, 300, 100};
  SessionMenuFacts facts;
  std::vector<SessionMenuAction> actions;
  // Two frames lay the menu out before the mouse event, and the four after it let press and
  // release be handled. The position is in window coordinates, not relative to the menu.
  void click(float x, float y) {
    ui.run(2, [this] { draw(); });
    ui.click(x, y);
    ui.run(4, [this] { draw(); });
  }
  // Drawing also changes state: a chosen entry or a backdrop click sets open to false, which the
  // tests check next to the recorded actions.
  void draw() {
    auto a = show_session_menu(state, facts);
    if (a.code) actions.push_back(a);
  }
};

TEST(SessionMenu, EntriesReportTheirCodesAndDisabledOnesNothing) {
  struct Case {
    const char* what;
    bool conversation;
    float y;
    std::uint8_t code;
  };
  // The y values are row centres. Rename spans 106 to 136 and is hit at 121, close at 151; details
  // sits at 188 and not 181 because of a 7 high gap before it. The phone row starts at 233 and is
  // hit at 246, half of its 26.
  const Case cases[] = {
      {"rename", false, 121, 1},
      {"close", false, 151, 2},
      {"details", false, 188, 3},
      {"export, terminal pane", false, 218, 0},
      {"export, agent pane", true, 218, 4},
      {"phone, can go", true, 246, 5},
  };
  for (const auto& c : cases) {
    // A fresh menu for each case, because a successful click closes it and would leave nothing for
    // the next one to hit.
    Menu m;
    m.facts.has_conversation = c.conversation;
    m.facts.handoff_state = c.conversation ? std::optional(HandoffReason::Available) : std::nullopt;
    m.click(360, c.y);
    if (c.code == 0) {
      // A disabled entry swallows the click: there is no action, and the menu stays open, unlike a
      // click outside it.
      EXPECT_TRUE(m.actions.empty()) << c.what;
      EXPECT_TRUE(m.state.open) << c.what;
      continue;
    }
    ASSERT_EQ(m.actions.size(), 1u) << c.what;
    EXPECT_EQ(m.actions[0].code, c.code) << c.what;
    EXPECT_EQ(m.actions[0].pane_id, 9u) << c.what;
    EXPECT_FALSE(m.state.open) << c.what;
  }
}

TEST(SessionMenu, PhoneEntryWithAReasonIgnoresClicks) {
  Menu m;
  m.facts.has_conversation = true;
  // A reason other than Available is shown in the phone row and turns the entry off, though the
  // pane does have a conversation.
  m.facts.handoff_state = HandoffReason::TurnRunning;
  m.click(360, 250);
  EXPECT_TRUE(m.actions.empty());
  EXPECT_TRUE(m.state.open);
}

TEST(SessionMenu, ThirdSwatchInTheDarkThemeStoresItsColour) {
  Menu m;
  m.facts.has_conversation = true;
  m.facts.handoff_state = HandoffReason::Available;
  // Swatches start 10 in from the menu and repeat every 27, so the third begins at 364 and x = 374
  // is 10 inside it. The phone entry is Available here, which keeps its row at 26 and the swatches
  // at the expected height.
  m.click(300 + 10 + 2 * 27 + 10, 282);
  ASSERT_EQ(m.actions.size(), 1u);
  EXPECT_EQ(m.actions[0].code, 6);
  // The action carries the colour itself and not the index of the swatch. The value expected is
  // the one for theme mode 0, which the swatch test above leaves in force.
  EXPECT_EQ(m.actions[0].colour, ui::rgb(0x6F, 0xBF, 0x4E));
}

TEST(SessionMenu, BackdropClickClosesWithoutAnAction) {
  Menu m;
  // The point (900, 700) is far from the menu at (300, 100), so the click falls on the backdrop.
  m.click(900, 700);
  EXPECT_TRUE(m.actions.empty());
  EXPECT_FALSE(m.state.open);
}

}  // namespace
}  // namespace drav::app
