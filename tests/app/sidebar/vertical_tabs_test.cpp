/*
 * Checks how panes and tabs become sidebar rows, and how rows are filtered, ordered, worded,
 * coloured and placed, without drawing a frame. The first tests build an App from the fixtures and
 * read the result of collect_window_rows, or ask a single pane for its state. The later ones fill
 * a TabRowInfo by hand and pass it straight to the text, colour and position functions. The theme
 * mode outlives a single test, so tests that compare fixed theme colours set it first.
 */
#include "app/sidebar/vertical_tabs.h"

#include <gtest/gtest.h>

#include "app/tabs/tab_ops.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/ui/color.h"
#include "sidebar_fixtures.h"

namespace drav::app {
namespace {

using namespace testing;
using shell::BlockState;

App app_with() {
  App app;
  // Starts above the small ids the tests give by hand, so a pane numbered from this counter cannot
  // clash with them.
  app.next_pane_id = 100;
  return app;
}
App app_with(Tab tab) {
  App app = app_with();
  app.tabs.push_back(std::move(tab));
  return app;
}

TEST(TabRows, TitlesFollowNameTabTitleConversationThenDefault) {
  struct Case {
    const char* what;
    std::vector<Pane> panes;
    std::optional<std::string> tab_title;
    ViewAs view;
    TabItem item;
    std::vector<std::string> want;
  };
  // Each case is moved in by push_back. The elements of an initializer list could only be copied
  // out, panes included.
  std::vector<Case> cases;
  cases.push_back({"own name wins over the tab title", panes_of(pane_with(0, "build")), "Tab", ViewAs::Panes, TabItem::FocusedSession, {"build"}});
  cases.push_back({"one-pane tab shows its title", panes_of(pane_with(0)), "Tab", ViewAs::Panes, TabItem::FocusedSession, {"Tab"}});
  // The tab is titled "Tab", yet neither row shows it: the plain pane falls to the default and the
  // agent pane to its conversation title.
  cases.push_back({"two panes never show the tab title", panes_of(pane_with(0), agent_pane(1)), "Tab", ViewAs::Panes,
                   TabItem::FocusedSession, {"New session", "Fix the parser"}});
  // An empty title is still a title, so it is shown as it is and does not fall through to "New
  // session".
  cases.push_back({"an empty conversation title stays empty", panes_of(agent_pane(0, std::string()), pane_with(1)),
                   std::nullopt, ViewAs::Panes, TabItem::FocusedSession, {"", "New session"}});
  // An agent pane without a title gives an empty string too. The "New session" default appears
  // here just for panes without an agent.
  cases.push_back({"no conversation title at all", panes_of(agent_pane(0, std::nullopt)), std::nullopt, ViewAs::Panes,
                   TabItem::FocusedSession, {""}});
  // tab_of focuses the first pane, which is why "left" is the one row left in this view.
  cases.push_back({"tabs view: only the focused pane", panes_of(pane_with(0, "left"), pane_with(1), pane_with(2)), std::nullopt,
                   ViewAs::Tabs, TabItem::FocusedSession, {"left"}});
  // The three panes fold into one row that gives their number in place of a title. With a single
  // pane, as in the next case, there is nothing to count and the pane's own title stays.
  cases.push_back({"summary of three panes", panes_of(pane_with(0, "left"), pane_with(1), pane_with(2)), std::nullopt,
                   ViewAs::Tabs, TabItem::Summary, {"3 sessions"}});
  cases.push_back({"summary of one pane keeps its title", panes_of(pane_with(0, "solo")), std::nullopt, ViewAs::Tabs,
                   TabItem::Summary, {"solo"}});
  // Not const, because the panes are moved out of each case.
  for (auto& c : cases) {
    Tab t = tab_of(std::move(c.panes));
    t.title = c.tab_title;
    App app = app_with();
    app.tabs.push_back(std::move(t));
    app.tab_settings.view_as = c.view;
    app.tab_settings.tab_item = c.item;
    std::vector<std::string> got;
    for (const auto& r : collect_window_rows(app)) got.push_back(r.title);
    EXPECT_EQ(got, c.want) << c.what;
  }
}

TEST(TabRows, RowsFollowTheTreeAndSkipHiddenTabs) {
  // left | (top / bottom), then a hidden worker tab, then a second visible tab.
  Tab t = make_tab(pane_with(0, "left"));
  // The flag picks the direction: false puts the new pane to the right, true puts it below. Pane 1
  // lands beside pane 0 and pane 2 under pane 1. Rows then come from walking the tree with the
  // first child before the second: 0, 1, 2.
  split_pane_in_tree(t.root, 0, false, 1);
  split_pane_in_tree(t.root, 1, true, 2);
  find_pane(t.root, 1)->name = "top";
  find_pane(t.root, 2)->name = "bottom";
  t.focused = 2;
  Tab hidden = make_tab(pane_with(3, "worker"));
  hidden.hidden = true;
  Tab other = make_tab(pane_with(4, "other"));
  // The tab stores the colour packed and the row hands it back as an Rgba, so the last check
  // covers the way there and back.
  other.color = ui::rgb(10, 20, 30).packed();
  App app = app_with();
  app.tabs.push_back(std::move(t));
  app.tabs.push_back(std::move(hidden));
  app.tabs.push_back(std::move(other));
  app.active_tab = 0;
  const auto rows = collect_window_rows(app);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].title, "left");
  EXPECT_EQ(rows[1].title, "top");
  EXPECT_EQ(rows[2].title, "bottom");
  EXPECT_TRUE(rows[2].is_focused);
  EXPECT_FALSE(rows[0].is_focused);
  // Counts the panes of the row's own tab: three, although the window lists four rows.
  EXPECT_EQ(rows[2].pane_count, 3u);
  EXPECT_EQ(rows[3].tab_index, 2u);  // the hidden tab still counts
  EXPECT_FALSE(rows[3].is_focused);  // focused in its tab, but not the active tab
  EXPECT_EQ(rows[3].tab_colour, ui::rgb(10, 20, 30));
}

TEST(TabRows, StateAndStatusTextOfAgentPanes) {
  struct Case {
    const char* what;
    // When set, this value alone decides the row state in the first four cases: 0 gives 1, 1 gives
    // 2, and 2 and 3 give 0. The status text ignores it and still follows the flags, so "phone
    // reports 2" has state 0 but reads "Working…".
    std::optional<std::uint8_t> handoff;
    bool busy, approval, terminal_in_front, full_screen;
    // Same numbers as in the marker table further down: 0 idle, 1 running, 2 needs the user.
    // Without a phone report an approval beats a running turn, and a turn that finished behind the
    // terminal counts as idle.
    std::uint8_t state;
    const char* status;
  };
  const Case cases[] = {
      {"phone reports 0", 0, false, false, false, false, 1, "Idle · ready"},
      {"phone reports 1", 1, false, false, false, false, 2, "Idle · ready"},
      {"phone reports 2", 2, true, false, false, false, 0, "Working…"},
      {"phone reports 3", 3, false, true, false, false, 0, "Needs your approval"},
      {"turn in front", std::nullopt, true, false, false, false, 1, "Working…"},
      {"turn behind the terminal", std::nullopt, true, false, true, false, 1, "Working in background…"},
      {"finished behind the terminal", std::nullopt, false, false, true, false, 0, "Finished in background · click to open"},
      {"idle", std::nullopt, false, false, false, false, 0, "Idle · ready"},
      {"approval while the turn runs", std::nullopt, true, true, false, false, 2, "Needs your approval"},
      {"idle with a full-screen program", std::nullopt, false, false, false, true, 1, "Idle · ready"},
  };
  for (const auto& c : cases) {
    Pane p = agent_pane(0);
    p.agent->handoff_state = c.handoff;
    p.agent->turn_running = c.busy;
    p.agent->shows_terminal = c.terminal_in_front;
    // Left at its defaults and with no card in items, the approval gives the generic wording; the
    // waiting pane below has a card to quote.
    if (c.approval) p.agent->pending_approval = agent::PendingApproval{};
    // A full-screen program makes the row count as running, while the agent's text stays "Idle ·
    // ready".
    if (c.full_screen) p.interactive.emplace("vim");
    EXPECT_EQ(pane_row_state(p), c.state) << c.what;
    EXPECT_EQ(pane_status_text(p), std::optional<std::string>(c.status)) << c.what;
  }
  Pane waiting = agent_pane(0);
  // Set next to the approval to show that the approval decides the text when both are waiting.
  waiting.agent->pending_question = "Which branch?";
  // The summary comes from the waiting approval's card.
  waiting.agent->items.push_back(agent::ChatItem(agent::chat::Approval{"rm -rf build\r\nls", "danger", {}, {}}));
  waiting.agent->pending_approval = agent::PendingApproval{};
  // The approval refers to its card by index, so the card has to be appended first. The summary
  // quotes the first line of the command only: the text is cut before "\r\n" and "ls" is dropped.
  waiting.agent->pending_approval->item = waiting.agent->items.size() - 1;
  EXPECT_EQ(pane_status_text(waiting), "Wants to run (cannot be undone): rm -rf build");
  // A pane without an agent has no status text at all, which differs from an empty one.
  EXPECT_EQ(pane_status_text(pane_with(1)), std::nullopt);
}

TEST(TabRows, TerminalStateAndLastCommandFailed) {
  struct Case {
    std::vector<BlockState> blocks;  // oldest first
    bool failed;
    std::uint8_t state;
  };
  // Failure is judged by the newest finished block, and running blocks are passed over. In
  // succeeded, failed, running, running the two last are skipped and the failed one answers true;
  // in failed, succeeded the newer success answers false. The row state looks at running blocks
  // alone, so a failed command leaves it at 0.
  const Case cases[] = {
      {{}, false, 0},
      {{BlockState::Failed}, true, 0},
      {{BlockState::Failed, BlockState::Succeeded}, false, 0},
      {{BlockState::Failed, BlockState::Running}, true, 1},
      {{BlockState::Succeeded, BlockState::Failed, BlockState::Running, BlockState::Running}, true, 1},
      {{BlockState::Running}, false, 1},
  };
  for (const auto& c : cases) {
    Pane p = pane_with(0);
    std::uint64_t id = 0;
    for (auto s : c.blocks) p.blocks.push_back(block(id++, "make", s));
    EXPECT_EQ(last_command_failed(p), c.failed) << c.blocks.size();
    EXPECT_EQ(pane_row_state(p), c.state) << c.blocks.size();
  }
}

TEST(TabRows, LastSessionClassOfTheOnlyPane) {
  App app = app_with(make_tab(pane_with(0)));
  // Collects the rows anew on each call, so every change to app below is seen. The class is 2 for
  // an untouched only session, 1 for an only session that has been used or changed, and 0 when
  // there are others. Each change is undone before the next, so that one cause at a time is
  // tested.
  auto only = [&] { return collect_window_rows(app).at(0).last_session; };
  EXPECT_EQ(only(), 2);
  find_pane(app.tabs[0].root, 0)->prompt_text = "   ";
  EXPECT_EQ(only(), 2);  // blanks only still count as untouched
  find_pane(app.tabs[0].root, 0)->prompt_text = "l";
  EXPECT_EQ(only(), 1);
  find_pane(app.tabs[0].root, 0)->prompt_text.clear();
  find_pane(app.tabs[0].root, 0)->cwd = "/somewhere/else";
  EXPECT_EQ(only(), 1);
  // An untouched pane sits in the default folder, so this puts the pane back to class 2 before the
  // title is tried.
  find_pane(app.tabs[0].root, 0)->cwd = pane::default_pane_folder();
  app.tabs[0].title = "Mine";
  EXPECT_EQ(only(), 1);
  app.tabs[0].title.reset();

  Tab hidden = make_tab(pane_with(1));
  hidden.hidden = true;
  app.tabs.push_back(std::move(hidden));
  EXPECT_EQ(only(), 2);  // hidden worker tabs do not count
  app.tabs.push_back(make_tab(pane_with(2)));
  EXPECT_EQ(only(), 0);
  app.tabs.pop_back();

  // A default config without parameters opens at once: the pane is only ever class 1.
  TabConfig cfg;
  cfg.path = "/cfg/default.toml";
  app.tab_configs.push_back(cfg);
  app.default_tab_config_file = "/cfg/default.toml";
  EXPECT_EQ(only(), 1);
  // A single parameter is enough to stop the config from opening at once, so the untouched pane is
  // class 2 again.
  app.tab_configs[0].params["repo"] = Param{};
  EXPECT_EQ(only(), 2);

  // A second pane in the same tab ends the "only session" state just as a second visible tab does.
  split_pane_in_tree(app.tabs[0].root, 0, false, 5);
  EXPECT_EQ(only(), 0);
}

TabRowInfo row(std::string title, std::string folder, std::optional<std::string> branch, bool agent = false) {
  TabRowInfo r;
  r.title = std::move(title);
  r.folder = std::move(folder);
  r.branch = std::move(branch);
  r.is_agent = agent;
  return r;
}

TEST(SidebarFilter, JoinedLowerCasedSubstring) {
  const TabRowInfo build = row("Build", "~/src/drav", std::nullopt);
  const TabRowInfo review = row("Review", "~/work", std::string("feature/ÄRGER"));
  struct Case {
    const char* filter;
    bool build, review;
  };
  // A row is searched as title, folder and branch joined by single blanks: "build ~/src/drav " and
  // "review ~/work feature/ärger". A filter may therefore span several fields, but two blanks in a
  // row find nothing here.
  const Case cases[] = {
      {"", true, true},
      {" ", true, true},                // the joined text always holds blanks
      {"DRAV", true, false},            // capitals find small letters
      {"drav ", true, false},           // the branchless row ends in a blank
      {"work ", false, true},           // a blank after the folder, before the branch
      {"work  ", false, false},
      {"ärger", false, true},           // full Unicode lower-casing
      {"review ~/work feature", false, true},
      {"nothing", false, false},
  };
  for (const auto& c : cases) {
    // The caller lowers the filter once; row_matches_filter lowers the row's own text.
    const std::string lowered = core::to_lower(c.filter);
    EXPECT_EQ(row_matches_filter(build, lowered), c.build) << '"' << c.filter << '"';
    EXPECT_EQ(row_matches_filter(review, lowered), c.review) << '"' << c.filter << '"';
  }
}

TEST(SidebarFilter, AgentRowsFirstEachInCollectionOrder) {
  std::vector<TabRowInfo> rows{row("t1", "~", std::nullopt), row("a1", "~", std::nullopt, true),
                               row("t2", "~/x", std::nullopt), row("a2", "~/x", std::nullopt, true)};
  // The result holds indexes into rows, not rows: the agents at 1 and 3 come first, then the
  // terminals at 0 and 2. Filtering keeps that order, so "~/x" gives 3 before 2.
  EXPECT_EQ(sidebar_row_order(rows, ""), (std::vector<std::size_t>{1, 3, 0, 2}));
  EXPECT_EQ(sidebar_row_order(rows, "~/x"), (std::vector<std::size_t>{3, 2}));
  EXPECT_TRUE(sidebar_row_order(rows, "zzz").empty());
}

TEST(SidebarRowText, TitleCutsBadgeAndDetailLines) {
  TabRowInfo r = row("A very long session title that goes on", "~/src/project", std::string("main"));
  r.pane_count = 3;
  TabSettings s;
  s.view_as = ViewAs::Tabs;
  EXPECT_TRUE(shows_count_badge(r, s));
  // One digit makes the badge 20 wide and a second digit adds 6.
  EXPECT_EQ(count_badge_width(3), 20.0f);
  EXPECT_EQ(count_badge_width(12), 26.0f);
  EXPECT_EQ(row_title_line(r, PrimaryInfo::Command, false, false), "A very long session tit…");  // 24 characters with the ellipsis
  // The limit falls from 24 to 20 with the last flag set and to 16 with both. It counts
  // characters, not bytes, since the ellipsis alone takes three bytes in UTF-8.
  EXPECT_EQ(core::char_count(row_title_line(r, PrimaryInfo::Command, false, true)), 20u);
  EXPECT_EQ(core::char_count(row_title_line(r, PrimaryInfo::Command, true, true)), 16u);
  // Line breaks, tabs and runs of blanks shrink to one blank, and blanks at the end go away, so
  // the title stays on one line.
  EXPECT_EQ(row_title_line(row("two\n  lines\t", "~", std::nullopt), PrimaryInfo::Command, false, false), "two lines");
  // Without a branch the field falls back to the folder, so the line is not left empty.
  EXPECT_EQ(row_field_text(row("t", "~/f", std::nullopt), PrimaryInfo::Branch), "~/f");

  // An idle agent row shows its subtitle, not "Idle · ready"; expanded rows add a second line.
  TabRowInfo idle = r;
  idle.is_agent = true;
  idle.status_text = "Idle · ready";
  auto lines = row_detail_lines(idle, s);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "~/src/project");
  EXPECT_EQ(lines[1].text, "main");
  TabRowInfo working = idle;
  working.state = 1;
  working.status_text = "Working…";
  // The status takes the first line and pushes the folder to the second. The branch drops out, as
  // two lines are the limit here.
  lines = row_detail_lines(working, s);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "Working…");
  EXPECT_EQ(lines[0].colour, ui::accent_color());
  EXPECT_EQ(lines[1].text, "~/src/project");
  s.density = Density::Compact;
  EXPECT_EQ(row_detail_lines(working, s).size(), 1u);
  // The second line is left out when it repeats the first.
  s.density = Density::Expanded;
  // With no branch both lines would read "~/f", so one remains.
  TabRowInfo plain = row("t", "~/f", std::nullopt);
  EXPECT_EQ(row_detail_lines(plain, s).size(), 1u);
}

TEST(SidebarRowText, SecondLineColourIsTheStraightAlphaForm) {
  TabSettings s;
  TabRowInfo r = row("t", "~/f", std::string("main"));
  ui::set_theme_mode(1);
  // Straight alpha means the colour channels are not multiplied by the alpha: 95 stays 95 beside
  // 0xCC, where the premultiplied form would hold 76.
  EXPECT_EQ(row_detail_lines(r, s).at(1).colour, (ui::Rgba{95, 98, 103, 0xCC}));
  ui::set_theme_mode(0);
  EXPECT_EQ(row_detail_lines(r, s).at(1).colour, (ui::Rgba{0x9B, 0x9B, 0x9B, 0xCC}));
}

TEST(SidebarRowText, BackgroundsMarkersAndStatusWords) {
  ui::set_theme_mode(0);
  TabRowInfo r = row("t", "~", std::nullopt);
  // With no focus, no tab colour and the second argument false there is no fill at all, not a
  // transparent one.
  EXPECT_FALSE(row_background(r, false).fill);
  EXPECT_EQ(row_background(r, true).fill, ui::rgb(0x20, 0x20, 0x20));
  r.is_focused = true;
  EXPECT_EQ(row_background(r, false).fill, ui::rgb(0x32, 0x32, 0x32));
  EXPECT_EQ(row_background(r, false).outline, ui::rgb(0x51, 0x51, 0x51));
  r.tab_colour = ui::Rgba{200, 101, 3, 255};
  // A focused row takes half of the tab colour: 101 gives 50.5 and so 51, and 255 gives 127.5 and
  // so 128. The outline takes three quarters: 101 gives 75.75 and so 76.
  EXPECT_EQ(row_background(r, false).fill, (ui::Rgba{100, 51, 2, 128}));  // halves round up, alpha too
  EXPECT_EQ(row_background(r, false).outline, (ui::Rgba{150, 76, 2, 191}));
  r.is_focused = false;
  // Without focus the share is 18 %: 200 gives 36, 3 gives 0.54 and so 1, and the alpha 255 gives
  // 45.9 and so 46.
  EXPECT_EQ(row_background(r, false).fill, (ui::Rgba{36, 18, 1, 46}));
  // 255 times 1.5 is 382.5, which has to stop at 255 and not wrap around in a byte.
  EXPECT_EQ(scale_colour(ui::Rgba{255, 255, 255, 255}, 1.5f), (ui::Rgba{255, 255, 255, 255}));

  struct Case {
    std::uint8_t state;
    bool failed;
    RowMarker marker;
    const char* word;
  };
  // A failure shows only while the row is idle. In state 1 the same flag gives no marker and the
  // word stays "Running".
  const Case cases[] = {{0, false, RowMarker::None, "Idle"},
                        {0, true, RowMarker::Failed, "Failed"},
                        {1, true, RowMarker::None, "Running"},
                        {2, false, RowMarker::NeedsYou, "Needs your approval"}};
  for (const auto& c : cases) {
    r.state = c.state;
    r.last_command_failed = c.failed;
    EXPECT_EQ(row_marker(r), c.marker);
    EXPECT_EQ(row_details_status(r).text, c.word);
  }
  EXPECT_STREQ(close_button_tooltip(1), "Close session and start a fresh one");
  EXPECT_STREQ(close_button_tooltip(0), "Close session");
}

TEST(SidebarRowText, PopupAndTooltipStayOnScreen) {
  EXPECT_EQ(view_options_popup_x(100, 0, 1280), 100);
  // The popup is 197 wide and keeps 4 from the edge: 1200 + 197 would pass 1280, so it moves left
  // to 1079.
  EXPECT_EQ(view_options_popup_x(1200, 0, 1280), 1280 - 197 - 4);
  EXPECT_EQ(view_options_popup_x(-50, 0, 1280), 4);
  // The pill is centred on the anchor: 10 - 50 = -40 is pushed in to 6, while 410 - 50 = 360 fits
  // as it is.
  EXPECT_EQ(tooltip_pill_left(ScreenRect{0, 0, 20, 20}, 100), 6);
  EXPECT_EQ(tooltip_pill_left(ScreenRect{400, 0, 420, 20}, 100), 360);
}

}  // namespace
}  // namespace drav::app
