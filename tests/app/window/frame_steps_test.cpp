// Each step of one frame, checked by what it does in the window rather than by its name.
#include <gtest/gtest.h>

#include "support/review_editor_open.h"
#include "support/loopback_server.h"
#include <imgui.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "agent/neighbours.h"
#include "agent/context/session_context.h"
#include "app/chrome/update_worker.h"
#include "app/chrome/window_openers.h"
#include "app/services/team_share.h"
#include "app/tabs/new_session_menu.h"
#include "app/tabs/tab_config_folder.h"
#include "app/tabs/tab_config_launcher.h"
#include "app/tabs/tab_ops.h"
#include "app/window/app_start.h"
#include "app/window/frame_loop.h"
#include "agent/context/session_context.h"
#include "app/window/frame_workers.h"
#include "settings/data_dirs.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FrameSteps : public drav::test::TempHomeTest {
 protected:
  // Agent sessions' first frame asks for the relay: answered here, so no probe thread reads
  // the environment while the fixture restores it.
  void SetUp() override {
    TempHomeTest::SetUp();
    agent::set_relay_probe_for_tests([](core::Sender<bool> tx) {
      (void)tx.try_send(false);
      return Status{};
    });
  }

  void TearDown() override {
    agent::set_relay_probe_for_tests({});
    agent::set_session_context_hooks({});
    agent::clear_session_context_cache();
    set_team_mirror_hooks({});
    (void)take_team_share_statuses();
    TempHomeTest::TearDown();
  }

  static void frame(App& app, FrameClock::time_point now = FrameClock::now()) {
    FrameInput input;
    FrameEnv env{input};
    env.draw = false;
    env.now = now;
    frame_before_toolkit(app, env);
    frame_after_toolkit(app, env);
  }
  // Frames until the condition holds; the workers answer in well under the limit.
  template <class Pred>
  static bool frames_until(App& app, Pred done) {
    for (int i = 0; i < 500; ++i) {
      frame(app);
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  static bool refreshed(const App& app) { return !app.repos_refresh.receiver.has_value(); }
  static void write_config(const std::string& file, const std::string& text) {
    fs::create_directories(tab_configs_dir());
    std::ofstream(tab_configs_dir() / file) << text;
  }
  static std::vector<std::string> names(const App& app) {
    std::vector<std::string> out;
    for (const TabConfig& c : app.tab_configs) out.push_back(c.name);
    return out;
  }
  static bool has(const App& app, const std::string& name) {
    const auto n = names(app);
    return std::find(n.begin(), n.end(), name) != n.end();
  }
  fs::path folder(const std::string& name) {
    const fs::path p = home() / name;
    fs::create_directories(p);
    return p;
  }
};

// The first frame reads the configuration folder again for the pane's folder; later frames
// read it only when the new-session folder changes.
TEST_F(FrameSteps, WorkspaceRefreshRunsForTheFirstFolderAndWhenTheFolderChanges) {
  App app = App::make();
  const fs::path one = folder("one"), two = folder("two");
  app.active().root.leaf()->cwd = one;
  write_config("made_later.toml", "name = \"Made later\"\n");
  write_config("broken.toml", "name = \n");
  ASSERT_FALSE(has(app, "Made later"));

  frame(app);
  EXPECT_TRUE(app.repos_refresh.receiver);
  ASSERT_TRUE(frames_until(app, [&] { return refreshed(app); }));
  EXPECT_EQ(app.repos_refresh.last_folder, one);
  EXPECT_TRUE(has(app, "Made later"));
  ASSERT_EQ(app.window.tab_config_errors.size(), 1u);
  EXPECT_EQ(app.window.tab_config_errors[0].first, "broken.toml");

  // Same folder: a file written now waits for the next reason to refresh.
  write_config("second.toml", "name = \"Second\"\n");
  for (int i = 0; i < 5; ++i) frame(app);
  EXPECT_FALSE(app.repos_refresh.receiver);
  EXPECT_FALSE(has(app, "Second"));

  app.active().root.leaf()->cwd = two;
  frame(app);
  EXPECT_TRUE(app.repos_refresh.receiver);
  ASSERT_TRUE(frames_until(app, [&] { return refreshed(app); }));
  EXPECT_EQ(app.repos_refresh.last_folder, two);
  EXPECT_TRUE(has(app, "Second"));
}

// The default marker and the repository list come back with the refresh.
TEST_F(FrameSteps, WorkspaceRefreshBringsTheDefaultMarkerAndRepositories) {
  App app = App::make();
  const fs::path chosen = tab_configs_dir() / "chosen.toml";
  write_config("chosen.toml", "name = \"Chosen\"\n");
  ASSERT_EQ(app.default_tab_config_file, std::nullopt);
  write_default_tab_config(chosen);
  app.active().root.leaf()->cwd = folder("w");
  ASSERT_TRUE(frames_until(app, [&] { return app.repos_refresh.last_folder && refreshed(app); }));
  EXPECT_EQ(app.default_tab_config_file, chosen);
  EXPECT_TRUE(has(app, "Chosen"));
}

// A new tab config file made from the menu forces the next refresh for the same folder.
TEST_F(FrameSteps, ANewTabConfigFileForcesARefresh) {
  App app = App::make();
  app.active().root.leaf()->cwd = folder("w");
  ASSERT_TRUE(frames_until(app, [&] { return app.repos_refresh.last_folder && refreshed(app); }));
  const std::size_t before = app.tab_configs.size();
  apply_new_session_answer(app, {NewSessionChoice::NewTabConfigFile, 0}, std::nullopt);
  ASSERT_TRUE(app.repos_refresh.refresh_requested);
  ASSERT_TRUE(app.code_review && test::take_editor_load(*app.code_review) && app.code_review->editor);
  frame(app);
  EXPECT_FALSE(app.repos_refresh.refresh_requested);
  ASSERT_TRUE(frames_until(app, [&] { return refreshed(app); }));
  EXPECT_EQ(app.tab_configs.size(), before + 1);
}

// An agent pane asks for its folder's session context every frame; a terminal pane does not.
TEST_F(FrameSteps, TheActiveAgentPaneAsksForItsSessionContext) {
  std::vector<fs::path> asked;
  int started = 0;
  agent::SessionContextHooks hooks;
  hooks.start = [&](std::function<void()>) { ++started; };
  hooks.neighbours = [&](const fs::path& f) { asked.push_back(f); };
  agent::set_session_context_hooks(hooks);
  agent::clear_session_context_cache();
  App app = App::make();
  const fs::path agent_folder = folder("agentwork");
  Pane& p = *app.active().root.leaf();
  p.cwd = agent_folder;
  frame(app);
  EXPECT_EQ(started, 0);
  p.agent = agent::AgentSession::make(agent_folder, std::nullopt, p.id);
  frame(app);
  frame(app);  // still refreshing: no second worker
  EXPECT_EQ(started, 1);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], agent_folder);
  auto entry = agent::session_context_entry(agent_folder);
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->refreshing);
}

// The team-shared mirror refreshes at once, then after 3600 s without a snapshot, 900 s with.
TEST_F(FrameSteps, TeamMirrorRefreshesWhenDue) {
  std::atomic<int> runs{0};
  std::atomic<bool> snapshot{false};
  set_team_mirror_hooks({[&] { return snapshot.load(); }, [&] { ++runs; }});
  App app = App::make();
  const FrameClock::time_point t0 = FrameClock::now();
  auto settle = [&](int want) {
    for (int i = 0; i < 300 && runs.load() < want; ++i) std::this_thread::sleep_for(10ms);
    // A run still finishing holds the next one back; let it end.
    std::this_thread::sleep_for(20ms);
  };
  frame(app, t0);
  settle(1);
  EXPECT_EQ(runs.load(), 1);
  frame(app, t0 + 3599s);
  settle(1);
  EXPECT_EQ(runs.load(), 1);
  frame(app, t0 + 3600s);
  settle(2);
  EXPECT_EQ(runs.load(), 2);
  snapshot = true;
  frame(app, t0 + 3600s + 899s);
  settle(2);
  EXPECT_EQ(runs.load(), 2);
  frame(app, t0 + 3600s + 900s);
  settle(3);
  EXPECT_EQ(runs.load(), 3);
}

// Of the sharing jobs' texts left since the last frame only the latest reaches the notice.
TEST_F(FrameSteps, OnlyTheLastTeamShareTextBecomesTheNotice) {
  App app = App::make();
  set_team_share_status("Shared with the team");
  set_team_share_status("Could not share: offline");
  frame(app);
  EXPECT_EQ(app.window_notice.text(), "Could not share: offline");
  app.window_notice = {};
  frame(app);
  EXPECT_EQ(app.window_notice.text(), std::nullopt);
}

// The title bar's job count comes from the listing, and is 0 without a session.
TEST_F(FrameSteps, JobCountFollowsTheListing) {
  App app = App::make();
  std::atomic<int> listings{0};
  app.chrome.cloud_job_source.token = [] { return std::optional<std::string>("tok"); };
  app.chrome.cloud_job_source.list_jobs = [&](const std::string& token) -> CloudJobList {
    ++listings;
    if (token != "tok") return fail("wrong token");
    return std::vector<CloudJob>{{"a", "running", "", "", ""}, {"b", "queued", "", "", ""}, {"c", "done", "", "", ""}};
  };
  ASSERT_TRUE(frames_until(app, [&] { return app.chrome.cloud_jobs.count == 3; }));
  EXPECT_EQ(listings.load(), 1);
  // Signed out: the next due refresh shows none.
  app.chrome.cloud_job_source.token = [] { return std::optional<std::string>(); };
  app.chrome.cloud_jobs.last_refresh = 0;
  frame(app);
  EXPECT_EQ(app.chrome.cloud_jobs.count, 0u);
}

// The settings flag has no page drawn over the panes: files dropped reach the pane.
TEST_F(FrameSteps, TheSettingsFlagHidesNoPane) {
  App app = App::make();
  app.window.settings_page = 3;
  EXPECT_FALSE(settings_page_covers_panes(app));
  FrameInput input;
  input.on_drop({"/tmp/a.png"});
  FrameEnv env{input};
  env.draw = false;
  frame_before_toolkit(app, env);
  EXPECT_EQ(app.window_notice.text(), std::nullopt);
  EXPECT_EQ(app.active().root.leaf()->prompt_text, "/tmp/a.png");
}

// A recording keeps going under the settings flag, which draws nothing over the panes, and
// stops when the runs dashboard takes their place.
TEST_F(FrameSteps, DictationStopsOnlyWhenThePanesLeaveTheScreen) {
  struct Case {
    const char* name;
    std::function<void(App&)> cover;
    bool still_recording;
  };
  const Case cases[] = {
      {"settings flag", [](App& a) { a.window.settings_page = 2; }, true},
      {"runs dashboard", [](App& a) { a.window.runs_dashboard_open = true; }, false},
      {"nothing over the panes", [](App&) {}, true},
  };
  for (const Case& c : cases) {
    App app = App::make();
    Pane& p = *app.active().root.leaf();
    auto [tx, rx] = core::make_channel<voice::DictationResult>(1);
    p.dictation_rx = std::move(rx);
    p.recording = true;
    c.cover(app);
    frame(app);
    EXPECT_EQ(p.dictation_rx.has_value(), c.still_recording) << c.name;
  }
}

// A pane's flag left while it was drawn takes effect in the same frame.
TEST_F(FrameSteps, PaneIntentsTakeEffectInTheFrame) {
  App app = App::make();
  app.active().root.leaf()->explorer_request = true;
  frame(app);
  EXPECT_TRUE(app.window.tools_panel.open);
  EXPECT_EQ(app.window.tools_panel.tab, tools::ToolsTab::Explorer);
  EXPECT_FALSE(app.active().root.leaf()->explorer_request);
}

// A split the focused pane asked for happens in the frame, to the right.
TEST_F(FrameSteps, ThePendingSplitHappensInTheFrame) {
  App app = App::make();
  Pane& p = *app.active().root.leaf();
  p.split_request = false;
  const std::uint64_t first = p.id;
  frame(app);
  ASSERT_EQ(pane_count(app.active().root), 2u);
  EXPECT_NE(app.active().focused, first);
  ASSERT_NE(app.active().root.split(), nullptr);
}

// The worktree worker's answer: a failure becomes the pane's notice, a folder a new tab.
TEST_F(FrameSteps, WorktreeResultsBecomeANoticeOrATab) {
  {
    App app = App::make();
    auto [tx, rx] = core::make_channel<repos::WorktreeAnswer>(1);
    app.worktree_job = std::move(rx);
    ASSERT_TRUE(tx.try_send(repos::WorktreeAnswer{"mesa-dune", fail("fatal: a branch named 'mesa-dune' already exists")}));
    frame(app);
    ASSERT_TRUE(app.active().root.leaf()->toast);
    EXPECT_EQ(app.active().root.leaf()->toast->text, "worktree failed: fatal: a branch named 'mesa-dune' already exists");
    EXPECT_FALSE(app.worktree_job);
  }
  App app = App::make();
  auto [tx, rx] = core::make_channel<repos::WorktreeAnswer>(1);
  app.worktree_job = std::move(rx);
  app.worktree_repo = "/src/proj";
  const fs::path tree = folder("proj-feature");
  ASSERT_TRUE(tx.try_send(repos::WorktreeAnswer{"proj-feature", tree}));
  frame(app);
  ASSERT_EQ(app.tabs.size(), 2u);
  EXPECT_EQ(app.active_tab, 1u);
  EXPECT_EQ(app.tabs[1].title, "proj \u00B7 proj-feature");
  EXPECT_EQ(app.active().root.leaf()->cwd, tree);
  EXPECT_TRUE(app.active().root.leaf()->agent);
}

// The memory switch's flip is taken within the frame; a terminal pane has memory on and
// nothing recalled.
TEST_F(FrameSteps, ToolsPanelTrackingTakesTheMemorySwitch) {
  App app = App::make();
  auto& m = app.window.tools_panel.memory;
  m.memory_switch_flipped = true;
  m.memory_switch = false;
  m.recalled = {relay::RecalledMemory{"old", "1 min ago", 0}};
  frame(app);
  EXPECT_FALSE(m.memory_switch_flipped);
  EXPECT_TRUE(m.memory_switch);
  EXPECT_TRUE(m.recalled.empty());
}

// Closing the tools panel in a frame hands the keyboard back to the focused pane.
TEST_F(FrameSteps, ClosingTheToolsPanelReturnsFocusToThePane) {
  App app = App::make();
  app.window.tools_panel.open = true;
  Pane& p = *app.active().root.leaf();
  p.focus_prompt_request = false;
  FrameInput input;
  input.push_key_press(Key::Backslash, {true, true, false});
  FrameEnv env{input};
  env.draw = false;
  frame_before_toolkit(app, env);
  frame_after_toolkit(app, env);
  EXPECT_FALSE(app.window.tools_panel.open);
  EXPECT_TRUE(p.focus_prompt_request);
}

// A new conversation parked on a busy pane opens in a tab of its own, once.
TEST_F(FrameSteps, AParkedConversationOpensInANewTab) {
  App app = App::make();
  const fs::path where = folder("parked");
  app.active().root.leaf()->pending_agent_start = pane::PendingAgentStart{where, "fix the build", pane::NewSessionKind::Agent};
  frame(app);
  ASSERT_EQ(app.tabs.size(), 2u);
  EXPECT_FALSE(app.tabs[0].root.leaf()->pending_agent_start);
  const Pane& opened = *app.tabs[1].root.leaf();
  EXPECT_EQ(opened.cwd, where);
  EXPECT_EQ(app.window_notice.text(), "New conversation opened in a new tab \u2014 the other one is still working");
  frame(app);
  EXPECT_EQ(app.tabs.size(), 2u);
}

// Escape hides the details card unless the active pane's picker is open.
TEST_F(FrameSteps, EscapeLeavesTheCardToAnOpenPicker) {
  for (const bool picker : {false, true}) {
    App app = App::make();
    app.window.details_card = DetailsCard{true, 0};
    app.active().root.leaf()->chip_popup_open = picker;
    FrameInput input;
    input.push_key_press(Key::Escape, {});
    FrameEnv env{input};
    env.draw = false;
    frame_before_toolkit(app, env);
    EXPECT_EQ(app.window.details_card.shown, picker) << picker;
  }
}

// Textures of a pane closed since the last frame are released at the start of the next one.
TEST_F(FrameSteps, TexturesOfAClosedPaneAreReleasedInTheNextFrame) {
  App app = App::make();
  split_focused_pane(app, false);
  Pane& closing = *find_pane(app.active().root, app.active().focused);
  closing.agent = agent::AgentSession::make(home(), std::nullopt, closing.id);
  closing.agent->textures = {7, 9};
  close_pane(app, closing.id);
  ASSERT_EQ(app.textures_to_release, (std::vector<agent::TextureHandle>{7, 9}));
  frame(app);
  EXPECT_TRUE(app.textures_to_release.empty());
}

// A saved conversation asked for from a pane opens in a new tab, or in a split beside the pane.
TEST_F(FrameSteps, ConversationOpenRequestsOpenInATabOrASplit) {
  const fs::path dir = settings::account_conversations_dir();
  fs::create_directories(dir);
  std::ofstream(dir / "plan.json") << R"({"title":"Plan the release","created_epoch":1,"items":[]})";
  struct Case {
    bool split;
    std::size_t tabs;
    std::size_t panes_in_first;
  };
  for (const Case c : {Case{false, 2, 1}, Case{true, 1, 2}}) {
    SCOPED_TRACE(c.split);
    App app = App::make();
    Pane& asking = *app.active().root.leaf();
    asking.agent = agent::AgentSession::make(home(), std::nullopt, asking.id);
    const std::uint64_t asking_id = asking.id;
    asking.open_conversation_request = pane::OpenConversationRequest{"plan", 0, c.split};
    frame(app);
    const Pane* asked = find_pane(app.tabs[0].root, asking_id);
    ASSERT_NE(asked, nullptr);
    EXPECT_FALSE(asked->open_conversation_request);
    ASSERT_EQ(app.tabs.size(), c.tabs);
    EXPECT_EQ(pane_count(app.tabs[0].root), c.panes_in_first);
    const Pane* opened = find_pane(app.active().root, app.active().focused);
    ASSERT_TRUE(opened && opened->agent && opened->agent->conversation_file);
    EXPECT_EQ(*opened->agent->conversation_file, dir / "plan.json");
    if (!c.split) {
      EXPECT_EQ(app.window_notice.text(), "Opened \u201cPlan the release\u201d in a new tab");
    }
  }
}

// An orchestrator whose restored workers have no pane left marks them as from an earlier run
// and says so once in its transcript.
TEST_F(FrameSteps, WorkersOfAnEarlierRunAreMarkedWithANotice) {
  App app = App::make();
  Pane& lead = *app.active().root.leaf();
  lead.agent = agent::start_orchestrator(home(), std::nullopt, lead.id);
  agent::OrchestrationWorker w;
  w.name = "indexer";
  w.pane_id = 77;
  w.conversation = "conv-old";
  w.restored = true;
  lead.agent->workers = {w};
  frame(app);
  frame(app);
  ASSERT_EQ(lead.agent->workers.size(), 1u);
  EXPECT_TRUE(lead.agent->workers[0].previous_session);
  EXPECT_FALSE(lead.agent->workers[0].restored);
  EXPECT_EQ(lead.agent->workers[0].state, 1);
  const auto notices = std::count_if(lead.agent->transcript.begin(), lead.agent->transcript.end(),
                                     [](const agent::TranscriptEntry& e) { return e.notice; });
  EXPECT_EQ(notices, 1);
  ASSERT_FALSE(lead.agent->transcript.empty());
  EXPECT_EQ(lead.agent->transcript.back().text,
            "\u26A0 The workers from the previous session are no longer running \u2014 Drav does not restore terminal "
            "sessions. Their pills are kept, marked as from a previous session; click one to open that worker's own "
            "conversation and continue it there. Auto-approval was not restored \u2014 this conversation asks before it "
            "writes.");
}

// An agent that goes from busy to idle raises "Task completed." under its tab's title; only the
// one in a background tab toasts.
TEST_F(FrameSteps, AFinishedAgentRaisesANotification) {
  App app = App::make();
  add_tab(app, std::nullopt);
  app.active_tab = 0;
  const char* titles[] = {"Front", "Back"};
  for (std::size_t i = 0; i < 2; ++i) {
    app.tabs[i].title = titles[i];
    Pane& p = *app.tabs[i].root.leaf();
    p.agent = agent::AgentSession::make(home(), std::nullopt, p.id);
    p.agent->turn_running = true;
  }
  frame(app);
  EXPECT_TRUE(app.window.notifications.notifications.empty());
  for (Tab& t : app.tabs) t.root.leaf()->agent->turn_running = false;
  frame(app);
  const auto& list = app.window.notifications.notifications;
  ASSERT_EQ(list.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].title, titles[i]);
    EXPECT_EQ(list[i].body, "Task completed.");
    EXPECT_EQ(list[i].kind, NotificationKind::TaskCompleted);
    EXPECT_EQ(list[i].pane, app.tabs[i].root.leaf()->id);
    EXPECT_EQ(list[i].toast, i == 1);
    EXPECT_FALSE(list[i].read);
  }
  frame(app);
  EXPECT_EQ(list.size(), 2u);  // raised once per transition
}

// The wipe request removes the saved conversations and their companions, keeps other files,
// and makes every pane forget its conversation file; the request is a one-shot.
TEST_F(FrameSteps, TheLocalWipeRequestDeletesConversationsOnce) {
  const fs::path dir = settings::account_conversations_dir();
  fs::create_directories(dir);
  for (const char* f : {"a.json", "a.events.jsonl", "b.json.corrupt", "notes.txt"}) std::ofstream(dir / f) << "{}";
  App app = App::make();
  split_focused_pane(app, false);
  for_each_pane(app.active().root, [&](Pane& p) {
    p.current_conversation_file = dir / "a.json";
    p.recent_conversations = {pane::RecentConversation{"a", 0, "A"}};
  });
  app.window.tools_panel.local_wipe_request = true;
  frame(app);
  EXPECT_FALSE(app.window.tools_panel.local_wipe_request);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"notes.txt"});
  for_each_pane(app.active().root, [&](Pane& p) {
    EXPECT_EQ(p.current_conversation_file, std::nullopt);
    EXPECT_TRUE(p.recent_conversations.empty());
  });
  // A file saved afterwards stays: the flag was taken.
  std::ofstream(dir / "c.json") << "{}";
  frame(app);
  EXPECT_TRUE(fs::exists(dir / "c.json"));
}

// The cloud jobs panel fetches its list while open, unless the runs dashboard or the settings
// window covers it; closing it drops its state.
TEST_F(FrameSteps, TheCloudJobsPanelFetchesOnlyWhenUncovered) {
  struct Case {
    const char* name;
    std::function<void(App&)> cover;
    bool fetches;
  };
  const Case cases[] = {
      {"nothing over it", [](App&) {}, true},
      {"runs dashboard", [](App& a) { a.window.runs_dashboard_open = true; }, false},
      {"settings window", [](App& a) { a.window.settings_page = 3; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    App app = App::make();
    auto listings = std::make_shared<std::atomic<int>>(0);
    app.sessions.cloud_jobs_lister = [listings]() -> CloudJobList {
      ++*listings;
      return std::vector<CloudJob>{{"job-1", "running", "", "", ""}, {"job-2", "queued", "", "", ""}};
    };
    app.window.cloud_jobs_open = true;
    c.cover(app);
    frame(app);
    ASSERT_TRUE(app.sessions.cloud_jobs);
    EXPECT_EQ(app.sessions.cloud_jobs->fetch.has_value(), c.fetches);
    if (c.fetches) {
      ASSERT_TRUE(frames_until(app, [&] { return app.sessions.cloud_jobs->jobs.size() == 2; }));
      EXPECT_EQ(app.sessions.cloud_jobs->jobs[0].id, "job-1");
      EXPECT_EQ(listings->load(), 1);
    } else {
      EXPECT_EQ(listings->load(), 0);
    }
    app.window.cloud_jobs_open = false;
    frame(app);
    EXPECT_FALSE(app.sessions.cloud_jobs);
  }
}

// A pane's palette action opens the command palette in the frame, given the pane's folder.
TEST_F(FrameSteps, APanesPaletteActionOpensThePalette) {
  App app = App::make();
  const fs::path where = folder("proj");
  Pane& p = *app.active().root.leaf();
  p.cwd = where;
  p.palette_request = true;
  ASSERT_FALSE(app.window.palette_open);
  frame(app);
  EXPECT_TRUE(app.window.palette_open);
  EXPECT_TRUE(app.window.palette_has_keyboard);
  EXPECT_EQ(app.window.palette_folder, where.string());
  EXPECT_FALSE(app.window.palette_request);
}

// The paths dropped in a frame are let go at its end: the next frame attaches nothing again.
TEST_F(FrameSteps, DroppedPathsAreReleasedAtTheFrameEnd) {
  App app = App::make();
  FrameInput input;
  input.on_drop({"/tmp/a.png"});
  for (int i = 0; i < 2; ++i) {
    FrameEnv env{input};
    env.draw = false;
    frame_before_toolkit(app, env);
    frame_after_toolkit(app, env);
    EXPECT_TRUE(input.dropped_paths().empty()) << i;
  }
  EXPECT_EQ(app.active().root.leaf()->prompt_text, "/tmp/a.png");
}

// The permissions set-up stays up until Escape, which closes it and writes its acknowledgement.
TEST_F(FrameSteps, EscapeClosesThePermissionsSetUp) {
  App app = App::make();
  app.permissions_setup_open = true;
  frame(app);
  ASSERT_TRUE(app.permissions_setup_open);
  FrameInput input;
  input.push_key_press(Key::Escape, {});
  FrameEnv env{input};
  env.draw = false;
  frame_before_toolkit(app, env);
  frame_after_toolkit(app, env);
  EXPECT_FALSE(app.permissions_setup_open);
  std::ifstream ack(settings::config_dir() / "permissions_ack");
  std::string text;
  std::getline(ack, text);
  EXPECT_EQ(text, "1");
}

// The update check's answer is taken by a frame: an update server that cannot be reached shows
// the check as failed, with its reason.
TEST_F(FrameSteps, TheUpdateChecksAnswerIsTaken) {
  set_update_service({});
  temp_home_.set_env("DRAV_UPDATE_API", "http://127.0.0.1:" + std::to_string(test::closed_loopback_port()) + "/r.json");
  AppStartHooks hooks;
  hooks.start_update_check = start_update_check;
  App app = make_window_app(hooks);
  ASSERT_TRUE(app.window.update_receiver);
  ASSERT_TRUE(frames_until(app, [&] { return !app.window.update_receiver; }));
  EXPECT_EQ(app.window.update_status.state, UpdateState::Failed);
  EXPECT_EQ(app.window.update_status.error.rfind("network error: ", 0), 0u) << app.window.update_status.error;
}

// Comments sent from the code review panel reach the focused terminal pane's prompt.
TEST_F(FrameSteps, ReviewCommentsReachTheFocusedPanesPrompt) {
  App app = App::make();
  auto panel = review::ReviewPanel::make(home(), false);
  panel.agent_prompt = "rename the loop variable";
  app.code_review = std::move(panel);
  frame(app);
  EXPECT_EQ(app.active().root.leaf()->prompt_text, "rename the loop variable");
  ASSERT_TRUE(app.code_review);
  EXPECT_FALSE(app.code_review->agent_prompt);
}

// Drawn frames: the runs dashboard takes the whole central area (Escape closes it through its
// answer), and an orchestration puts the workers strip over the panes.
class FrameStepsDrawn : public FrameSteps {
 protected:
  void run(App& app, int frames, const std::function<void(int, FrameInput&)>& script = {}) {
    test::UiHarness h;
    run(h, app, frames, script);
  }
  // The same on a harness the caller keeps, so scripted clicks and the draw data stay with it.
  static void run(test::UiHarness& h, App& app, int frames, const std::function<void(int, FrameInput&)>& script = {}) {
    FrameInput input;
    std::optional<FrameEnv> env;
    int n = 0;
    h.set_before_new_frame([&] {
      if (script) script(n, input);
      env.emplace(FrameEnv{input});
      frame_before_toolkit(app, *env);
      deliver_to_imgui(input);
    });
    h.run_bare(frames, [&] {
      frame_after_toolkit(app, *env);
      input.begin_frame();
      ++n;
    });
  }
};

TEST_F(FrameStepsDrawn, RunsDashboardTakesTheAreaAndClosesOnItsAnswer) {
  App app = App::make();
  app.window.runs_dashboard_open = true;
  Pane& p = *app.active().root.leaf();
  run(app, 3);
  EXPECT_TRUE(app.window.runs_dashboard_open);
  EXPECT_EQ(p.rect, pane::Rect{});  // the pane tree was not drawn
  run(app, 3, [](int n, FrameInput& in) {
    if (n == 1) in.push_key_press(Key::Escape, {});
  });
  EXPECT_FALSE(app.window.runs_dashboard_open);
  EXPECT_GT(p.rect.width(), 0.0f);
}

TEST_F(FrameStepsDrawn, WorkersStripSitsOverThePanesOfAnOrchestration) {
  App app = App::make();
  run(app, 2);
  const float top_without = app.active().root.leaf()->rect.min_y;
  ASSERT_GT(top_without, 0.0f);
  Pane& lead = *app.active().root.leaf();
  lead.agent = agent::start_orchestrator(lead.cwd, std::nullopt, lead.id);
  agent::OrchestrationWorker w;
  w.name = "parser";
  w.pane_id = 42;
  lead.agent->workers.push_back(w);
  run(app, 2);
  EXPECT_FLOAT_EQ(lead.rect.min_y, top_without + 35.0f);
}

// While files hover over the window the whole window is dimmed black at alpha 0xA8.
TEST_F(FrameStepsDrawn, HoveringFilesDimTheWindow) {
  auto dimmed = [](const ImDrawData* d, ImVec2 corner) {
    for (const ImDrawList* list : d->CmdLists)
      for (const ImDrawVert& v : list->VtxBuffer)
        if (v.pos.x == corner.x && v.pos.y == corner.y && v.col == IM_COL32(0, 0, 0, 0xA8)) return true;
    return false;
  };
  for (const int files : {0, 2}) {
    SCOPED_TRACE(files);
    App app = App::make();
    test::UiHarness h;
    run(h, app, 3, [&](int, FrameInput& in) { in.set_hovered_files(files); });
    const ImDrawData* d = h.draw_data();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(dimmed(d, {0, 0}), files > 0);
    EXPECT_EQ(dimmed(d, {1280, 800}), files > 0);
  }
}

// The title bar's tools button (the second of the left buttons, 48 to 72 across) opens the
// tools panel on its first tab.
TEST_F(FrameStepsDrawn, TheTitleBarsToolsButtonOpensTheToolsPanel) {
  App app = App::make();
  app.window.tools_panel.tab = tools::ToolsTab::Drive;
  test::UiHarness h;
  run(h, app, 2);
  ASSERT_FALSE(app.window.tools_panel.open);
  h.click(60, 17.5f);
  run(h, app, 4);
  EXPECT_TRUE(app.window.tools_panel.open);
  EXPECT_EQ(app.window.tools_panel.tab, tools::ToolsTab::Conversations);
}

// The new-session menu is drawn by the frame and its choice carried out: its second row opens a
// terminal tab and closes the menu.
TEST_F(FrameStepsDrawn, TheNewSessionMenuOpensATerminalTab) {
  App app = App::make();
  app.window.new_session_menu_open = true;
  app.chrome.new_session_anchor = ui::Vec2{100, 50};
  test::UiHarness h;
  run(h, app, 2);
  ASSERT_EQ(app.tabs.size(), 1u);
  // Rows of 28 below the menu's padding of 6.
  h.click(160, 50 + 6 + 28 + 14);
  run(h, app, 4);
  ASSERT_EQ(app.tabs.size(), 2u);
  EXPECT_EQ(app.active_tab, 1u);
  EXPECT_FALSE(find_pane(app.tabs[1].root, app.tabs[1].focused)->agent);
  EXPECT_FALSE(app.window.new_session_menu_open);
}

// An open tab config launcher is drawn by the frame; a click beside its panel closes it and
// opens no tab.
TEST_F(FrameStepsDrawn, AClickBesideTheTabConfigLauncherClosesIt) {
  App app = App::make();
  TabConfig config;
  config.name = "Two panes";
  app.tab_config_launcher = build_tab_config_launcher(config, {}, home());
  test::UiHarness h;
  run(h, app, 2);
  ASSERT_TRUE(app.tab_config_launcher);
  h.click(20, 780);
  run(h, app, 4);
  EXPECT_FALSE(app.tab_config_launcher);
  EXPECT_EQ(app.tabs.size(), 1u);
}

}  // namespace
}  // namespace drav::app
