/*
 * Checks two views, the runs dashboard and the workers strip, first as plain functions and then as
 * drawn ImGui frames. Filters, texts, colours and row building are compared with tables of cases.
 * The click and key tests draw through a harness at fixed window coordinates and collect the
 * outcomes that the drawing returns. An outcome is a plain value, so other tests hand one straight
 * to an apply function and look at what changed in the App. Theme mode and fade clock outlive a
 * single call, so the tests that compare theme colours set the mode first, and the fade test gives
 * its clock back.
 */
#include "app/sidebar/fleet.h"
#include "app/chrome/panel_parts.h"
#include "drav/core/utf8.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "sidebar_fixtures.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

using namespace testing;

// The two numbers are the tab index and the pane id, here tab 0 and pane 1; they come back
// unchanged in a FocusRun outcome when the card is clicked.
AgentRun run(std::string title, bool running = false, bool approval = false, std::string model = "") {
  return AgentRun{std::move(title), std::move(model), 0, 1, running, approval};
}

ConversationListEntry saved(std::string id, std::string title, ConversationSource src = ConversationSource::App) {
  ConversationListEntry e;
  e.id = std::move(id);
  e.title = std::move(title);
  e.source = src;
  return e;
}

TEST(RunsDashboard, SearchLooksAtTitlesOnlyIgnoringCaseAndBlanks) {
  const std::vector<AgentRun> runs{run("Fix the Parser", false, false, "parser-model"), run("Write docs")};
  struct Case {
    const char* query;
    std::vector<std::size_t> want;
  };
  // The results are indexes into the run list, in list order. A query of blanks reduces to an
  // empty key and keeps every run, and "  docs " is trimmed to match. The last query equals the
  // first run's model, so a match there would mean that the model is being searched too.
  const Case cases[] = {{"", {0, 1}}, {"   ", {0, 1}}, {"PARSER", {0}}, {"  docs ", {1}}, {"parser-model", {}}};
  for (const auto& c : cases) EXPECT_EQ(filter_live_runs(runs, runs_search_key(c.query)), c.want) << c.query;
}

TEST(RunsDashboard, SourceFilterHidesActiveAndNoRunsMatchDependsOnSavedOnly) {
  const std::vector<ConversationListEntry> list{saved("a", "Alpha", ConversationSource::Worker),
                                                saved("b", "Beta", ConversationSource::App)};
  // The active section needs two things at once: at least one live run and no source filter.
  // Choosing any source hides it even with 2 runs going, because live runs carry no source to
  // compare.
  EXPECT_TRUE(shows_active_section(2, std::nullopt));
  EXPECT_FALSE(shows_active_section(2, ConversationSource::Worker));
  EXPECT_FALSE(shows_active_section(0, std::nullopt));
  EXPECT_EQ(filter_saved_runs(list, ConversationSource::Worker, ""), (std::vector<std::size_t>{0}));
  EXPECT_EQ(filter_saved_runs(list, std::nullopt, "beta"), (std::vector<std::size_t>{1}));
  EXPECT_TRUE(filter_saved_runs(list, ConversationSource::Remote, "").empty());
  EXPECT_EQ(source_dropdown_text(std::nullopt), "Source: All");
  EXPECT_EQ(source_dropdown_text(ConversationSource::Orchestrator), "Orchestrator");
}

TEST(RunsDashboard, LiveStatusWordsLinesAndDots) {
  ui::set_theme_mode(0);
  const ui::Rgba green = ui::rgb(180, 250, 114);
  struct Case {
    bool running, approval;
    std::string model;
    const char* line;
    ui::Rgba dot;
  };
  // Approval outranks running: the first row has both set and still reads as blocked. The accent
  // dot belongs to a run that is working without waiting, while blocked and idle share the green.
  // An empty model drops its whole part, bullet included.
  const Case cases[] = {
      {true, true, "m1", "Status: blocked — waiting for approval • Model: m1", green},
      {false, true, "", "Status: blocked — waiting for approval", green},
      {true, false, "auto", "Status: running • Model: auto", ui::accent_color()},
      {false, false, "", "Status: idle", green},
  };
  for (const auto& c : cases) {
    const AgentRun r = run("t", c.running, c.approval, c.model);
    EXPECT_EQ(live_second_line(r), c.line);
    EXPECT_EQ(live_dot_colour(r), c.dot);
  }
}

TEST(RunsDashboard, SavedCardSecondLine) {
  auto e = saved("a", "A", ConversationSource::Remote);
  // The tokens are filled in before the turns, so the first comparison proves that a non-zero
  // count stays hidden while turns is 0. Once turns is 3 the same 12345 appears as 12.3k, and
  // 45200 ms as 45.2s.
  e.tokens = 12345;
  EXPECT_EQ(saved_second_line(e), "Source: Remote");  // no turns: no tokens or run time
  e.folder = "/srv/project";
  e.model = "m2";
  e.turns = 3;
  e.run_time_ms = 45200;
  EXPECT_EQ(saved_second_line(e),
            "Source: Remote • Folder: /srv/project • Model: m2 • Turns: 3 • Tokens used: 12.3k • Run time: 45.2s");
  // The dashboard shortens from 10000 upwards, so 9999 is still written out. The session card's
  // compact_count already switches at 1000; the two formats are not interchangeable.
  EXPECT_EQ(dashboard_token_text(9999), "9999");
  EXPECT_EQ(dashboard_token_text(10000), "10.0k");
  EXPECT_EQ(dashboard_run_time_text(0), "0.0s");
}

class RunsOutcome : public test::TempHomeTest {};

TEST_F(RunsOutcome, FocusRunOnAClosedTabOnlyCloses) {
  App app;
  app.tabs.push_back(tab_of(panes_of(pane_with(0), agent_pane(1))));
  std::optional<RunsDashboardState> dash = RunsDashboardState{"x", ConversationSource::App};
  // There is one tab, so index 5 is out of range. The dashboard state must still be dropped, while
  // the active tab and its focused pane stay as they were.
  apply_runs_outcome(app, dash, runs_outcome::FocusRun{5, 1}, {});
  EXPECT_FALSE(dash);
  EXPECT_EQ(app.active_tab, 0u);
  EXPECT_EQ(app.tabs[0].focused, 0u);

  dash = RunsDashboardState{};
  // With a valid tab the outcome does three things: it moves the tab's focus to pane 1, asks that
  // pane for its prompt, and tells the agent in it to take the input focus.
  apply_runs_outcome(app, dash, runs_outcome::FocusRun{0, 1}, {});
  EXPECT_EQ(app.tabs[0].focused, 1u);
  const Pane* p = find_pane(app.tabs[0].root, 1);
  EXPECT_TRUE(p->focus_prompt_request);
  EXPECT_TRUE(p->agent->focus_input);

  // A pane that has gone: the focused id is set, nothing is asked of any pane.
  dash = RunsDashboardState{};
  // Cleared beforehand so that a true value after the call could come from nothing but the call
  // itself.
  find_pane(app.tabs[0].root, 0)->focus_prompt_request = false;
  apply_runs_outcome(app, dash, runs_outcome::FocusRun{0, 77}, {});
  EXPECT_EQ(app.tabs[0].focused, 77u);
  EXPECT_FALSE(find_pane(app.tabs[0].root, 0)->focus_prompt_request);
}

// A file recorded in the entry wins over the account folder. An entry without one and an id that
// is not in the list end the same way, as folder, slash, id and ".json".
TEST(RunsDashboard, ConversationFileForAnId) {
  auto e = saved("abc", "A");
  e.file = "/data/conv/abc.json";
  const std::vector<ConversationListEntry> list{e, saved("def", "D")};
  EXPECT_EQ(conversation_file_for(list, "abc", "/acct"), "/data/conv/abc.json");
  EXPECT_EQ(conversation_file_for(list, "def", "/acct"), "/acct/def.json");
  EXPECT_EQ(conversation_file_for(list, "zzz", "/acct"), "/acct/zzz.json");
}

// The dashboard over the whole harness window.
struct Dashboard {
  test::UiHarness ui;
  RunsDashboardState state;
  std::vector<AgentRun> runs;
  std::vector<ConversationListEntry> list;
  std::vector<RunsDashboardOutcome> outcomes;
  // State lives across frames, so text typed in one call is still there in the next. Frames
  // without an outcome add nothing, which lets a test count exactly how many outcomes a click or
  // key raised.
  void frames(int n) {
    ui.run(n, [this] {
      auto o = draw_runs_sidebar(ScreenRect{0, 0, 1280, 800}, state, runs, list, "AB");
      if (o) outcomes.push_back(*o);
    });
  }
};

TEST(RunsDashboard, EscapeClosesWhileTheSearchBoxHasFocus) {
  Dashboard d;
  d.frames(2);
  // The point is (1156, 66). The box top is 16 + 26 + 10 = 52, the same sum that the card test
  // starts from, so a change of the header layout moves both tests.
  d.ui.click(1280 - 24 - 100, 16 + 26 + 10 + 14);  // into the search box
  d.ui.type_text("abc");
  d.frames(6);
  // Stops the test here if the text did not arrive; without focus in the box the Escape below
  // would prove nothing about a focused text field.
  ASSERT_EQ(d.state.query, "abc");
  EXPECT_TRUE(d.outcomes.empty());
  d.ui.chord(ImGuiKey_Escape);
  d.frames(1);
  ASSERT_EQ(d.outcomes.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<runs_outcome::Close>(d.outcomes[0]));
  EXPECT_NE(d.ui.key_owner(ImGuiKey_Escape), 0u);
}

TEST(RunsDashboard, CardClicksRaiseTheirOutcomes) {
  Dashboard d;
  d.runs = {AgentRun{"live one", "", 3, 42, true, false}};
  d.list = {saved("conv-1", "saved one")};
  d.frames(2);
  // List top: 16 + 26 + 10 + 29 + 21 = 102; ACTIVE heading 22, the live card 72, gap 9 and 12.
  const float live_y = 102 + 22 + 36;
  // Both clicks aim at the middle of a card, 36 being half of its 72. The live card spans 124 to
  // 196 and is hit at 160; the saved card is hit at 253. A new heading height or gap has to be
  // carried into these sums.
  const float saved_y = 102 + 22 + 72 + 9 + 12 + 36;
  d.ui.click(400, live_y);
  d.frames(4);
  d.ui.click(400, saved_y);
  d.frames(4);
  ASSERT_EQ(d.outcomes.size(), 2u);
  EXPECT_EQ(d.outcomes[0], RunsDashboardOutcome(runs_outcome::FocusRun{3, 42}));
  EXPECT_EQ(d.outcomes[1], RunsDashboardOutcome(runs_outcome::OpenConversation{"conv-1"}));
}

TEST(RunsDashboard, CardWashFollowsTheInjectedClock) {
  // The fade moves linearly by elapsed time over its duration, here 0.12 s. From 0 to 0.06 s it
  // climbs to 0.5, by 0.5 s it has been held at 1, and 0.03 s without hover takes off 0.03 / 0.12
  // = 0.25. The first call, at time 0, gives id 7 its starting point.
  double now = 0;
  set_fade_clock([&] { return now; });
  reset_fades();
  EXPECT_EQ(hover_fade(7, false, 0.12f), 0.0f);
  now = 0.06;
  EXPECT_NEAR(hover_fade(7, true, 0.12f), 0.5f, 1e-5);
  now = 0.5;
  EXPECT_EQ(hover_fade(7, true, 0.12f), 1.0f);
  now = 0.53;
  EXPECT_NEAR(hover_fade(7, false, 0.12f), 0.75f, 1e-5);
  // The installed lambda refers to the local variable now, so it has to be replaced before this
  // test returns, or a later fade would read a dead variable.
  set_fade_clock({});
  EXPECT_EQ(lerp_colour(ui::rgb(0x16, 0x16, 0x16), ui::rgb(0x20, 0x20, 0x20), 0.5f), ui::rgb(0x1B, 0x1B, 0x1B));
  EXPECT_EQ(lerp_colour(ui::rgb(0, 0, 0), ui::rgb(3, 3, 3), 0.5f), ui::rgb(2, 2, 2));  // halves round up
}

// --- Workers ---------------------------------------------------------------------------------

agent::OrchestrationWorker worker(std::string name, std::uint64_t pane, std::string conversation = "") {
  agent::OrchestrationWorker w;
  w.name = std::move(name);
  w.pane_id = pane;
  w.conversation = std::move(conversation);
  return w;
}

TEST(WorkersPanel, AvatarColourFromTheNameHash) {
  struct Case {
    const char* name;
    std::size_t index;
    const char* initial;
  };
  // "reviewer" and "weiverer" hold the same letters but get different colours, so the hash depends
  // on order. An empty name falls back to colour 0 and a small "w". The initial is a whole
  // character, so the two-byte "Ü" is not split.
  const Case cases[] = {{"", 0, "w"},         {"reviewer", 2, "R"},  {"weiverer", 0, "W"},
                        {"abc", 4, "A"},      {"a-very-long-worker-name", 4, "A"},
                        {"Ünïcode", 1, "Ü"}, {"9lives", 2, "9"}};
  for (const auto& c : cases) {
    // "9lives" is here for its initial alone, to show that a digit is kept; its index is not
    // compared.
    if (std::string(c.name) != "9lives") {
      EXPECT_EQ(avatar_colour_index(c.name), c.index) << c.name;
    }
    EXPECT_EQ(avatar_initial(c.name), c.initial) << c.name;
  }
  ui::set_theme_mode(0);
  EXPECT_EQ(avatar_colour(0), ui::rgb(0xC9, 0x8E, 0xF2));
  // A chip holds 16 characters. A name of 17 keeps its first 15 and gets the ellipsis as the
  // sixteenth. The limit counts characters and not bytes, which the two-byte "ä" shows.
  EXPECT_EQ(chip_name("sixteen-chars-ok"), "sixteen-chars-ok");
  EXPECT_EQ(chip_name("seventeen-chars-x"), "seventeen-chars…");
  EXPECT_EQ(chip_name("ääääääääääääääääää"), "äääääääääääääää…");
}

TEST(WorkersPanel, StatusWordsAndColours) {
  ui::set_theme_mode(0);
  struct Case {
    std::uint8_t state;
    bool previous;
    const char* word;
    ui::Rgba colour;
  };
  // The previous-session flag overrides the state: state 3 reads "Failed" in red without it and
  // "Previous session" in grey with it. Done and Blocked differ in their word but share one
  // colour.
  const Case cases[] = {{0, false, "In progress", ui::rgb(0x81, 0x93, 0xFF)},
                        {1, false, "Done", ui::rgb(0xB4, 0xFA, 0x72)},
                        {2, false, "Blocked", ui::rgb(0xB4, 0xFA, 0x72)},
                        {3, false, "Failed", ui::rgb(0xE0, 0x6C, 0x75)},
                        {3, true, "Previous session", ui::rgb(0x9B, 0x9B, 0x9B)}};
  for (const auto& c : cases) {
    WorkerRow r;
    r.state = c.state;
    r.previous_session = c.previous;
    EXPECT_STREQ(worker_status_word(r), c.word);
    EXPECT_EQ(worker_status_colour(r), c.colour);
  }
}

TEST(WorkersPanel, RestoredWorkersMatchOnlyTheirOwnConversation) {
  // Each worker stands for one way to match or miss. Pane 1 still holds c1; pane 2 now holds
  // another conversation; pane 3 is gone; pane 4 has an empty id on both sides, and two empty ids
  // do not count as a match.
  std::vector<agent::OrchestrationWorker> ws{worker("live", 1, "c1"), worker("other", 2, "c2"),
                                             worker("gone", 3, "c3"), worker("unsaved", 4, "")};
  for (auto& w : ws) w.restored = true;
  ws[0].state = 0;
  EXPECT_TRUE(match_restored_workers(ws, {{1, "c1"}, {2, "c-else"}, {4, ""}}));
  EXPECT_FALSE(ws[0].previous_session);
  EXPECT_EQ(ws[0].state, 0);
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_TRUE(ws[i].previous_session) << ws[i].name;
    EXPECT_EQ(ws[i].state, 1) << ws[i].name;
  }
  // The call uses up the restored flag on matched and unmatched workers alike. That is why the
  // second call, even with no live panes at all, finds nothing to do and returns false.
  for (const auto& w : ws) EXPECT_FALSE(w.restored);
  EXPECT_FALSE(match_restored_workers(ws, {}));

  std::vector<agent::OrchestrationWorker> empty_map{worker("a", 1, "c1")};
  empty_map[0].restored = true;
  EXPECT_TRUE(match_restored_workers(empty_map, {}));
  EXPECT_TRUE(empty_map[0].previous_session);
}

// Tab 0 holds the lead, hidden tab 1 holds the panes of alpha and beta, and tab 2 is a plain pane
// outside the group. Worker "old" names pane 9, which no tab contains, and is already marked as
// belonging to a previous session.
App orchestration_app() {
  App app;
  Pane lead = agent_pane(0, std::string("Lead"));
  lead.agent->workers = {worker("alpha", 1, "c1"), worker("beta", 2), worker("old", 9, "c9")};
  lead.agent->workers[2].previous_session = true;
  app.tabs.push_back(make_tab(std::move(lead)));
  Tab hidden = tab_of(panes_of(agent_pane(1), agent_pane(2)));
  hidden.hidden = true;
  app.tabs.push_back(std::move(hidden));
  app.tabs.push_back(make_tab(pane_with(5)));
  return app;
}

TEST(WorkersPanel, OrchestrationIsFoundFromTheLeadOrALiveWorker) {
  App app = orchestration_app();
  struct Case {
    std::uint64_t active_tab, focused;
    std::optional<Orchestration> want;
  };
  const Case cases[] = {{0, 0, Orchestration{0, 0}},
                        {1, 2, Orchestration{0, 0}},
                        {0, 9, std::nullopt},  // a previous-session worker does not pull the strip
                        {2, 5, std::nullopt}};
  for (const auto& c : cases) {
    // The cases share one App, so each sets both the active tab and that tab's focus. The second
    // starts from beta in the hidden tab and still leads back to the lead in tab 0.
    app.active_tab = c.active_tab;
    app.tabs[c.active_tab].focused = c.focused;
    EXPECT_EQ(find_window_orchestration(app), c.want) << c.focused;
  }
}

TEST(WorkersPanel, RowsOutcomesAndCardLines) {
  App app = orchestration_app();
  auto rows = build_worker_rows(app, Orchestration{0, 0});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(rows[0].lead);
  EXPECT_EQ(rows[0].name, "Orchestrator");
  EXPECT_EQ(rows[1].tab_index, 1u);  // a live worker: the tab holding its pane
  EXPECT_EQ(rows[3].tab_index, 0u);  // previous session: the orchestrator's tab
  // The kind of row decides the outcome. The lead and live workers give a tab index and a pane id
  // to focus; a previous-session worker gives its conversation id, and once that is cleared, just
  // its name for the notice.
  EXPECT_EQ(worker_click_outcome(rows[0]), WorkersPanelOutcome(workers_outcome::FocusWorker{0, 0}));
  EXPECT_EQ(worker_click_outcome(rows[1]), WorkersPanelOutcome(workers_outcome::FocusWorker{1, 1}));
  EXPECT_EQ(worker_click_outcome(rows[3]), WorkersPanelOutcome(workers_outcome::OpenWorkerConversation{"c9"}));
  rows[3].conversation.clear();
  EXPECT_EQ(worker_click_outcome(rows[3]), WorkersPanelOutcome(workers_outcome::NothingToOpen{"old"}));
  EXPECT_TRUE(chip_focused(rows[1], 1));
  // The focused id equals the row's pane id here, yet the chip stays unfocused, because a
  // previous-session worker no longer owns that pane.
  EXPECT_FALSE(chip_focused(rows[3], 9));

  apply_workers_outcome(app, workers_outcome::NothingToOpen{"old"}, {});
  EXPECT_EQ(app.window_notice.text(),
            "“old” ran in a previous session and its conversation was never saved — there is nothing left to open.");

  WorkerRow w;
  // The paragraph needs the previous-session flag; a default row has none. With the flag set and
  // no conversation id, the text says that nothing can be reopened.
  EXPECT_EQ(worker_card_paragraph(w), std::nullopt);
  w.previous_session = true;
  EXPECT_EQ(worker_card_paragraph(w),
            "From a previous session. Drav does not restore terminal sessions, and this worker's conversation was "
            "never saved — there is nothing to reopen.");
  EXPECT_EQ(core::char_count(worker_task_text(std::string(600, 'x'))), 500u);
}

}  // namespace
}  // namespace drav::app
