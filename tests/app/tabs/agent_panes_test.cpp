/*
 * Exercises how agent conversations enter, leave and move between panes and tabs, using in-memory
 * Pane and App values and conversation files written under a temporary home. At pane level, what a
 * start or an open does depends on the session already there: a busy one (turn_running) stays in
 * place, while an idle one is saved and replaced. At app level the tests go through tabs, splits
 * and on_exit, and check tab counts, focus and the window notice. The last conversation and the
 * account key live outside the App, so they have to be reset between tests.
 */
#include "app/tabs/agent_panes.h"

#include <gtest/gtest.h>

#include <fstream>

#include "agent/saved/conversation_store.h"
#include "app/tabs/last_conversation.h"
#include "app/tabs/tab_ops.h"
#include "settings/data_dirs.h"
#include "settings/settings_store.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;

class AgentPanes : public drav::test::TempHomeTest {
 protected:
  // The cached last conversation would carry over from an earlier test, so it is dropped here
  // along with turning agent_first off.
  void SetUp() override {
    settings::update_settings([](settings::DravSettings& s) { s.agent_first = false; });
    testing::reset_last_conversation_cache();
  }
  // Writes a conversation with no items to conv/ under the temporary home and returns its path.
  // The title goes into the JSON unescaped, so it must not hold quotes or backslashes.
  fs::path conversation(const std::string& name, const std::string& title) {
    auto p = home() / "conv" / (name + ".json");
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "{\"title\":\"" << title << "\",\"created_epoch\":1,\"items\":[]}";
    return p;
  }
};

TEST_F(AgentPanes, BusySessionParksTheStart) {
  Pane p = pane::new_pane(3);
  p.cwd = "/w";
  send_prompt_to_agent(p, "first");
  ASSERT_TRUE(p.agent);
  // Marked busy by hand: this flag is what makes the next start wait instead of replacing the
  // session.
  p.agent->turn_running = true;
  start_orchestrator_agents_in_pane(p, "second");
  ASSERT_TRUE(p.pending_agent_start);
  // The parked start carries what is needed to run it later: the folder from p.cwd, the second
  // prompt and the orchestrator kind.
  EXPECT_EQ(*p.pending_agent_start, (pane::PendingAgentStart{"/w", "second", NewSessionKind::OrchestratorAgents}));
  EXPECT_EQ(p.agent->first_prompt, "first");
  EXPECT_TRUE(p.retired_agents.empty());
  EXPECT_FALSE(p.toast);
}

TEST_F(AgentPanes, IdleSessionIsSavedAndArchived) {
  Pane p = pane::new_pane(3);
  send_prompt_to_agent(p, std::nullopt);
  p.agent->conversation_file = conversation("a", "A");
  p.agent->input_text = "half";
  send_prompt_to_agent(p, "next");
  ASSERT_EQ(p.retired_agents.size(), 1u);
  EXPECT_GE(p.retired_agents[0].saves, 1u);
  // The half-typed text is kept under the path of the conversation it was typed in, so it can be
  // found when that file is opened again.
  EXPECT_EQ(p.drafts.at(home() / "conv" / "a.json"), "half");
  EXPECT_EQ(p.current_conversation_file, home() / "conv" / "a.json");
  EXPECT_EQ(p.agent->first_prompt, "next");
  EXPECT_EQ(last_conversation(), home() / "conv" / "a.json");
}

TEST_F(AgentPanes, OpeningIntoABusyPaneOnlySetsTheNotice) {
  Pane p = pane::new_pane(3);
  send_prompt_to_agent(p, std::nullopt);
  p.agent->turn_running = true;
  open_conversation_in_pane(p, conversation("a", "A"));
  ASSERT_TRUE(p.toast);
  EXPECT_EQ(p.toast->text, kStillWorkingNotice);
  // The running session still has no file, which shows the conversation was not loaded over it.
  EXPECT_FALSE(p.agent->conversation_file);
}

TEST_F(AgentPanes, DraftComesBack) {
  auto a = conversation("a", "A");
  auto b = conversation("b", "B");
  Pane p = pane::new_pane(1);
  open_conversation_in_pane(p, a);
  ASSERT_TRUE(p.agent);
  // Opening b moves this text into p.drafts under a's path and leaves b's input empty; opening a
  // again puts it back and removes the entry.
  p.agent->input_text = "unsent words";
  open_conversation_in_pane(p, b);
  EXPECT_EQ(p.agent->conversation_file, b);
  EXPECT_TRUE(p.agent->input_text.empty());
  open_conversation_in_pane(p, a);
  EXPECT_EQ(p.agent->input_text, "unsent words");
  EXPECT_FALSE(p.drafts.contains(a));
  // Three opens but two files: opening a for the second time adds no duplicate.
  EXPECT_EQ(p.opened_conversations.size(), 2u);
}

TEST_F(AgentPanes, OpenAgainFocusesInsteadOfCopying) {
  auto a = conversation("a", "A");
  App app = App::make();
  open_conversation_in_tab(app, a);  // plain terminal pane: used in place
  EXPECT_EQ(app.tabs.size(), 1u);
  add_plain_tab(app);
  // An unrelated session in the active second tab means that focusing must really switch tabs.
  // Both sessions show their terminal, so the switch back to the conversation can be seen on the
  // first.
  focused_pane(app)->agent = agent::AgentSession::make("/", std::nullopt, 1);
  focused_pane(app)->agent->shows_terminal = true;
  app.tabs[0].root.leaf()->agent->shows_terminal = true;
  // fs::path compares component by component, so conv/./a.json is not equal to conv/a.json as
  // written. The open conversation is found only if the paths are normalised first.
  open_conversation_in_tab(app, home() / "conv" / "." / "a.json");
  EXPECT_EQ(app.tabs.size(), 2u);
  EXPECT_EQ(app.active_tab, 0u);
  EXPECT_FALSE(app.tabs[0].root.leaf()->agent->shows_terminal);
  EXPECT_TRUE(app.tabs[0].root.leaf()->agent->focus_input);
}

TEST_F(AgentPanes, NewTabNoticeCutsLongTitles) {
  struct Case {
    std::string title;
    std::string notice;
  };
  const std::string forty(40, 't');
  // The limit is 40 characters: 40 pass whole, while 41 become 39 plus an ellipsis, which makes 40
  // again. The é row takes two bytes per character in UTF-8, so it fails if the cut counts bytes
  // or splits a character.
  const Case cases[] = {
      {"Short", "Opened “Short” in a new tab"},
      {forty, "Opened “" + forty + "” in a new tab"},
      {forty + "x", "Opened “" + std::string(39, 't') + "…” in a new tab"},
      {"ééééééééééééééééééééééééééééééééééééééééé", "Opened “" + [] {
         std::string s;
         for (int i = 0; i < 39; ++i) s += "é";
         return s;
       }() + "…” in a new tab"},
  };
  int n = 0;
  for (const auto& c : cases) {
    App app = App::make();
    // With an agent already in the only pane, that pane cannot be used in place, so a new tab has
    // to open.
    focused_pane(app)->agent = agent::AgentSession::make("/", std::nullopt, 0);
    open_conversation_in_tab(app, conversation("c" + std::to_string(n++), c.title));
    EXPECT_EQ(app.tabs.size(), 2u);
    EXPECT_EQ(app.window_notice.text(), c.notice);
  }
  App app = App::make();
  focused_pane(app)->agent = agent::AgentSession::make("/", std::nullopt, 0);
  // A file that cannot be read still adds the tab, but the notice says so instead of giving a
  // title.
  open_conversation_in_tab(app, home() / "missing.json");
  EXPECT_EQ(app.tabs.size(), 2u);
  EXPECT_EQ(app.window_notice.text(), "Could not open that conversation — a new tab was added");
}

TEST_F(AgentPanes, SplitFallsBackToATabWhenNothingSplits) {
  auto a = conversation("a", "A");
  App app = App::make();
  // Two panes after this split; the conversation's own split makes the third and takes the focus.
  split_focused_pane(app, false);
  open_conversation_in_split(app, a);
  EXPECT_EQ(pane_count(app.active().root), 3u);
  EXPECT_EQ(focused_pane(app)->agent->conversation_file, a);

  App stale = App::make();
  // No pane in this new App has the id 50, so there is nothing to split and the conversation goes
  // to a new tab.
  stale.active().focused = 50;
  open_conversation_in_split(stale, conversation("b", "B"));
  EXPECT_EQ(stale.tabs.size(), 2u);
  EXPECT_EQ(stale.window_notice.text(), "Opened “B” in a new tab");
}

TEST_F(AgentPanes, SummaryMarksOpenAndBusy) {
  auto a = conversation("a", "A");
  auto b = conversation("b", "B");
  App app = App::make();
  focused_pane(app)->cwd = home() / "w";
  open_conversation_in_pane(*focused_pane(app), a);
  add_plain_tab(app);
  open_conversation_in_pane(*focused_pane(app), b);
  focused_pane(app)->agent->turn_running = true;
  // With the first tab active again, a is the conversation in view and b is the one open
  // elsewhere. c is in no pane at all.
  app.active_tab = 0;
  std::vector<ConversationEntry> listing = {{"a", "A", a}, {"b", "B", b}, {"c", "C", home() / "c.json"}};
  auto s = open_conversations_summary(app, listing);
  ASSERT_EQ(s.rows.size(), 3u);
  EXPECT_FALSE(s.rows[0].open_elsewhere);
  EXPECT_TRUE(s.rows[1].open_elsewhere);
  EXPECT_TRUE(s.rows[1].busy);
  EXPECT_FALSE(s.rows[2].open_elsewhere || s.rows[2].busy);
  EXPECT_EQ(s.folder, "~/w");
}

TEST_F(AgentPanes, ExitSavesWorkersFirstAndTheOrchestratorNamesTheirFiles) {
  settings::set_current_account_key(std::string("0123456789abcdef"));
  App app = App::make();
  const std::uint64_t lead_id = focused_pane(app)->id;
  add_plain_tab(app);
  const std::uint64_t worker_id = focused_pane(app)->id;
  // Panes are looked up by id once both tabs exist, so no reference is held while app.tabs
  // changes.
  Pane& lead = *find_pane(app.tabs[0].root, lead_id);
  lead.agent = agent::AgentSession::make(home(), std::nullopt, lead_id);
  lead.agent->title = "Lead";
  lead.agent->push_item(agent::ChatItem::user("split the work"));
  agent::OrchestrationWorker w;
  w.name = "one";
  // While running, the link to the worker is a pane id; in the saved file it has to become the
  // path of the worker's conversation.
  w.pane_id = worker_id;
  lead.agent->workers.push_back(w);
  // The worker's pane comes after its orchestrator's: the exit still saves it first.
  Pane& worker = *find_pane(app.tabs[1].root, worker_id);
  worker.agent = agent::AgentSession::make(home(), std::nullopt, worker_id);
  worker.agent->title = "Worker";
  worker.agent->worker_mark = true;
  worker.agent->push_item(agent::ChatItem::user("do part one"));
  on_exit(app);
  const auto& worker_file = find_pane(app.tabs[1].root, worker_id)->agent->conversation_file;
  const auto& lead_file = find_pane(app.tabs[0].root, lead_id)->agent->conversation_file;
  ASSERT_TRUE(worker_file && lead_file);
  auto saved = agent::load_conversation_file(*lead_file);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->worker_panes.size(), 1u);
  // The worker's path is known only once the worker has been saved, so this would not match if the
  // lead were written first.
  EXPECT_EQ(saved->worker_panes[0].convo, worker_file->string());
  // Signs out again, because the key outlives this App and later tests would see it.
  settings::set_current_account_key(std::nullopt);
}

}  // namespace
}  // namespace drav::app
