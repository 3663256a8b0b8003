/*
 * Exercises the tools panel's state functions without drawing it: starting tab, toggling, the
 * folder shown as root, memory events, notices and the width the layout grants it. The store tests
 * change a panel and then read the settings snapshot, or look for the settings file, to see
 * whether the change was committed. Root tests call the per-frame work again and again, because a
 * lookup started in one frame is collected in a later one. Event tests keep the sending end of the
 * channel, and notice tests drive a manual clock, so neither has to wait.
 */
#include "tools/mod.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/chrome/central_layout.h"
#include "app/settings/settings_test_env.h"
#include "drav/platform/child_commands.h"
#include "app/tools/tools_test_util.h"
#include "settings/settings_store.h"

namespace drav::tools {
namespace {

namespace fs = std::filesystem;
using namespace test_util;
using namespace std::chrono_literals;

class ToolsPanelStore : public settings::test::TempHome {
 protected:
  // The base set-up runs first, so the store is reset with the temporary home already in place and
  // no test sees settings left by an earlier one.
  void SetUp() override {
    TempHome::SetUp();
    settings::testing::reset_settings_store();
  }
  void TearDown() override { settings::testing::reset_settings_store(); }

  // Both readers take a new snapshot on each call, so a check sees the state after the latest
  // action, not one cached at the start of the test.
  static std::string stored_view() { return settings::settings_snapshot()->tools_view; }
  static bool stored_open() { return settings::settings_snapshot()->tools_open; }
};

TEST_F(ToolsPanelStore, StoredViewPicksTheStartingTab) {
  struct Case {
    const char* view;
    ToolsTab tab;
  };
  // Matching is exact and case-sensitive: "Explorer" falls back to Conversations while "explorer"
  // does not. "preview" falls back too, although Preview is a tab with that name.
  const Case cases[] = {
      {"preview", ToolsTab::Conversations}, {"conversations", ToolsTab::Conversations}, {"", ToolsTab::Conversations},
      {"x", ToolsTab::Conversations},       {"Explorer", ToolsTab::Conversations},      {"explorer", ToolsTab::Explorer},
      {"search", ToolsTab::Search},         {"drive", ToolsTab::Drive},                 {"memory", ToolsTab::Memory},
  };
  for (const auto& c : cases) {
    settings::DravSettings s;
    s.tools_open = true;
    s.tools_view = c.view;
    const ToolsPanel p = ToolsPanel::create(s);
    EXPECT_EQ(p.tab, c.tab) << c.view;
    EXPECT_TRUE(p.open);
    EXPECT_EQ(p.root, fs::path("."));
  }
  // Creating a panel has a side effect on disk: the drive folder exists afterwards.
  EXPECT_TRUE(fs::is_directory(data_root() / "drive"));
}

TEST_F(ToolsPanelStore, ChoosingTheActiveTabWritesNothing) {
  // The stored values differ on purpose from the panel below (closed and "memory" against open and
  // Search), so even a write of the panel's unchanged state would show.
  settings::update_settings([](settings::DravSettings& s) {
    s.tools_open = false;
    s.tools_view = "memory";
  });
  ToolsPanel p;
  p.open = true;
  p.tab = ToolsTab::Search;
  select_tab(p, ToolsTab::Search);
  EXPECT_FALSE(p.focus_request);
  EXPECT_EQ(stored_view(), "memory");
  EXPECT_FALSE(stored_open());
  // A real change stores the open flag along with the tab name, which is why the stored flag turns
  // from false to true here.
  select_tab(p, ToolsTab::Explorer);
  EXPECT_TRUE(p.focus_request);
  EXPECT_EQ(stored_view(), "explorer");
  EXPECT_TRUE(stored_open());
}

TEST_F(ToolsPanelStore, ReopeningByToggleStartsOnConversationsAndGlobalSearchOnSearch) {
  ToolsPanel p;
  open_tools_panel_on(p, ToolsTab::Search);
  EXPECT_EQ(stored_view(), "search");
  toggle_tools_panel(p);  // closes, keeping the tab
  EXPECT_FALSE(p.open);
  EXPECT_EQ(p.tab, ToolsTab::Search);
  EXPECT_FALSE(stored_open());
  // Opening by toggle does not return to the tab kept at closing: Search was kept, yet the panel
  // comes back on Conversations and stores that.
  toggle_tools_panel(p);
  EXPECT_TRUE(p.open);
  EXPECT_EQ(p.tab, ToolsTab::Conversations);
  EXPECT_EQ(stored_view(), "conversations");
  EXPECT_TRUE(stored_open());

  p.open = false;  // the close button does not store
  // Cleared so that the check below proves the search call itself asks for focus, even though the
  // tab was last left on another view.
  p.focus_request = false;
  open_global_search(p);
  EXPECT_TRUE(p.open);
  EXPECT_EQ(p.tab, ToolsTab::Search);
  EXPECT_TRUE(p.focus_request);
  EXPECT_EQ(stored_view(), "search");
}

TEST_F(ToolsPanelStore, TheStoreCommitsOnlyOnChange) {
  EXPECT_EQ(tools_view_name(ToolsTab::Explorer), "explorer");
  EXPECT_EQ(tools_view_name(ToolsTab::Preview), "preview");
  EXPECT_EQ(tools_view_name(static_cast<ToolsTab>(6)), "");
  ToolsPanel p;
  open_tools_panel_on(p, ToolsTab::Search);
  EXPECT_TRUE(stored_open());
  EXPECT_EQ(stored_view(), "search");
  // The file serves as the commit detector: once pending writes are flushed and it is deleted, it
  // can only come back through a new write. Each later check flushes first, otherwise a write
  // still pending would be missed.
  const fs::path file = config() / "settings.json";
  settings::flush_settings_writes();
  ASSERT_TRUE(fs::exists(file));
  fs::remove(file);
  // The same visibility and tab again: no commit, so no file.
  open_tools_panel_on(p, ToolsTab::Search);
  open_global_search(p);
  settings::flush_settings_writes();
  EXPECT_FALSE(fs::exists(file));
  // Closing changes the open flag, so this time a commit is due and the file returns.
  toggle_tools_panel(p);
  settings::flush_settings_writes();
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(stored_open());
}

TEST_F(ToolsPanelStore, OpeningOnATabWithoutStoringLeavesTheSettings) {
  ToolsPanel p;
  // The last argument turns storing off: the panel itself changes, while the store keeps its
  // defaults.
  open_tools_panel_on(p, ToolsTab::Memory, false);
  EXPECT_TRUE(p.open);
  EXPECT_EQ(p.tab, ToolsTab::Memory);
  EXPECT_FALSE(stored_open());
  EXPECT_EQ(stored_view(), settings::DravSettings{}.tools_view);
}

// Something of each piece of explorer and search state that hangs on the root.
void fill_root_state(ToolsPanel& p) {
  // Keys are built from the current root, so this has to be called again after each move of the
  // root to give the next move something to forget.
  p.explorer.listings[p.root] = {TreeEntry{"a", false}};
  p.explorer.expanded.insert(p.root / "x");
  p.explorer.selected = p.root / "a";
  p.search.hits = {SearchHit{"a", 1, "t"}};
  p.search.last_query = "ab";
}

void expect_root_state_forgotten(const ToolsPanel& p) {
  EXPECT_TRUE(p.explorer.listings.empty());
  EXPECT_TRUE(p.explorer.expanded.empty());
  EXPECT_FALSE(p.explorer.selected);
  EXPECT_TRUE(p.search.hits.empty());
  EXPECT_TRUE(p.search.last_query.empty());
}

TEST_F(ToolsPanelStore, ASubfolderOfARepositoryMovesTheRootTwice) {
  const fs::path repo = home_ / "repo";
  const fs::path sub = repo / "src" / "deep";
  fs::create_directories(sub);
  git(repo, {"init", "-q"});
  const fs::path top = fs::canonical(repo);

  ToolsPanel p;
  fill_root_state(p);
  // The given folder becomes the root at once. The repository's top is looked up by a worker, and
  // a later frame moves the root there, so the state is filled again in between to show that both
  // moves forget it.
  panel_frame_work(p, sub);
  EXPECT_EQ(p.root, sub);
  expect_root_state_forgotten(p);
  fill_root_state(p);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  // Only panel_frame_work collects the worker's answer, so the loop must keep calling it. It ends
  // as soon as the root moves; the deadline merely stops a hang.
  while (p.root == sub && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
    panel_frame_work(p, sub);
  }
  EXPECT_EQ(fs::canonical(p.root), top);
  expect_root_state_forgotten(p);
  EXPECT_FALSE(p.toplevel_worker);

  // The same folder again starts nothing.
  panel_frame_work(p, sub);
  // The root is now the repository's top, not the folder passed in, so the panel must compare with
  // the folder it was last given. Comparing with the root would start a lookup on every frame.
  EXPECT_FALSE(p.toplevel_worker);
}

TEST_F(ToolsPanelStore, AFolderOutsideARepositoryStaysTheRoot) {
  const fs::path plain = home_ / "plain";
  fs::create_directories(plain);
  ToolsPanel p;
  panel_frame_work(p, plain);
  EXPECT_EQ(p.root, plain);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  // The root never changes here, so the end of the worker is the signal to wait for.
  while (p.toplevel_worker && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
    panel_frame_work(p, plain);
  }
  EXPECT_FALSE(p.toplevel_worker);
  EXPECT_EQ(p.root, plain);
}

TEST(ToolsPanel, ExportNoticeCountsNotes) {
  struct Case {
    std::optional<std::pair<std::size_t, fs::path>> written;
    const char* notice;
  };
  // Only a count of one takes the singular, zero is plural, and an empty optional means the export
  // failed.
  const Case cases[] = {
      {std::pair{std::size_t{1}, fs::path("/acc/memories_export.jsonl")},
       "Exported 1 note \u2192 /acc/memories_export.jsonl"},
      {std::pair{std::size_t{0}, fs::path("/acc/m.jsonl")}, "Exported 0 notes \u2192 /acc/m.jsonl"},
      {std::pair{std::size_t{2}, fs::path("/acc/m.jsonl")}, "Exported 2 notes \u2192 /acc/m.jsonl"},
      {std::nullopt, "Export failed."},
  };
  for (const auto& c : cases) EXPECT_EQ(exported_notice(memory_event::Exported{c.written}), c.notice);
}

TEST(ToolsPanel, ANoticeLivesFiveSeconds) {
  core::ManualClock clock;
  ToolsPanel p;
  p.clock = &clock;
  set_notice(p, "All notes cleared.");
  clock.advance(4900ms);
  ASSERT_NE(live_notice(p), nullptr);
  EXPECT_EQ(*live_notice(p), "All notes cleared.");
  // The notice is now 5.5 seconds old. Asking for it returns null and also removes it from the
  // panel, as the next check shows.
  clock.advance(600ms);
  EXPECT_EQ(live_notice(p), nullptr);
  EXPECT_FALSE(p.notice);
}

TEST(ToolsPanel, MemoryEventsReachTheTab) {
  core::ManualClock clock;
  ToolsPanel p;
  p.clock = &clock;
  auto [tx, rx] = core::make_channel<MemoryEvent>(std::nullopt);
  p.memory_events = std::move(rx);
  p.memory.loading = true;
  p.memory.rows = {MemoryRow{.id = "old"}};
  // The sender stays alive during the first drain, so the receiver must be kept even though the
  // queue is empty afterwards.
  ASSERT_TRUE(tx.send(memory_event::Cleared{true, true}));
  drain_memory_events(p);
  EXPECT_FALSE(p.memory.loading);
  EXPECT_TRUE(p.memory.rows.empty());
  EXPECT_TRUE(p.local_wipe_request);
  ASSERT_TRUE(p.notice);
  EXPECT_EQ(p.notice->text, "All notes cleared.");
  EXPECT_TRUE(p.memory_events);  // the sender lives

  relay::MemoryItem item;
  item.id = "n1";
  item.note = "x";
  ASSERT_TRUE(tx.send(memory_event::NotesListed{{item}}));
  { auto gone = std::move(tx); }
  // The list was queued before the sender went away, so it must still be delivered before the
  // ended channel is dropped.
  drain_memory_events(p);
  ASSERT_EQ(p.memory.rows.size(), 1u);
  EXPECT_EQ(p.memory.rows[0].id, "n1");
  EXPECT_FALSE(p.memory_events);  // ended, and nothing new was started
}

TEST(ToolsPanel, AFailedClearSaysSoAndKeepsTheConversations) {
  ToolsPanel p;
  auto [tx, rx] = core::make_channel<MemoryEvent>(std::nullopt);
  p.memory_events = std::move(rx);
  // The first flag decides: with it false, the second being true must not lead to a wipe of the
  // local conversations.
  ASSERT_TRUE(tx.send(memory_event::Cleared{false, true}));
  drain_memory_events(p);
  EXPECT_FALSE(p.local_wipe_request);
  ASSERT_TRUE(p.notice);
  EXPECT_EQ(p.notice->text, "Clear failed \u2014 nothing was deleted (offline or server error).");
}

TEST(ToolsPanel, LayoutWidthIsClampedToLeaveRoomForPanes) {
  struct Case {
    float stored, available, width;
  };
  // With 800 available, 1000 is cut to 480, 100 is raised to 200, and 290 lies between the bounds
  // and passes unchanged.
  for (const auto& c : {Case{1000, 800, 480}, Case{100, 800, 200}, Case{290, 800, 290}}) {
    app::CentralLayoutInputs in;
    in.tools_panel_open = true;
    in.tools_panel_width = c.stored;
    const auto l = app::layout_central_area(ui::Rect{{0, 0}, {c.available, 600}}, in);
    ASSERT_TRUE(l.tools);
    EXPECT_FLOAT_EQ(l.tools->width(), c.width) << c.stored;
  }
}

}  // namespace
}  // namespace drav::tools
