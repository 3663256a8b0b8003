/*
 * Runs tab and pane operations on an App value and reads the outcome from its fields. The active
 * tab is an index, which shifts when tabs close, while focus and pane lookups use ids taken from a
 * counter that just grows; many cases check that the two stay in step. Work for others is left in
 * the App as requests, such as notices, texture handles to release and prompts to focus. The code
 * review and worktree tests start real git in the background and wait for its answer.
 */
#include "app/tabs/tab_ops.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/tabs/tab_config_folder.h"
#include "app/tabs/tabs_from_config.h"
#include "repos/repos.h"
#include "app/tabs/worktree_tab.h"
#include "settings/data_dirs.h"
#include "settings/settings_store.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

class TabOps : public drav::test::TempHomeTest {
 protected:
  // New panes consult this setting, so it is turned off before a test builds its App. Tests about
  // automatic agent sessions turn it on first and create the App afterwards.
  void SetUp() override { agent_first(false); }
  static void agent_first(bool on) {
    settings::update_settings([on](settings::DravSettings& s) { s.agent_first = on; });
  }
  // n visible tabs of one pane each, ids 0..n-1.
  static App app_with_tabs(std::size_t n) {
    // App::make() already brings one tab, so the loop starts at 1 and adds n - 1 more.
    App app = App::make();
    for (std::size_t i = 1; i < n; ++i) add_plain_tab(app);
    return app;
  }
  // Tells which tabs are left after a close, when their indexes no longer can.
  static std::vector<std::uint64_t> first_ids(const App& app) {
    std::vector<std::uint64_t> out;
    for (const auto& t : app.tabs) out.push_back(first_leaf(t.root).id);
    return out;
  }
};

TEST_F(TabOps, NewAppHasPaneZeroAndCountsOn) {
  App app = App::make();
  ASSERT_EQ(app.tabs.size(), 1u);
  EXPECT_EQ(app.tabs[0].focused, 0u);
  // Pane 0 has been handed out already, so the counter stands at the next free id.
  EXPECT_EQ(app.next_pane_id, 1u);
  add_plain_tab(app);
  EXPECT_EQ(app.active_tab, 1u);
  EXPECT_EQ(app.active().focused, 1u);
  EXPECT_FALSE(app.active().title);
  EXPECT_FALSE(app.active().color);
}

// Closing the only pane of a tab: which tab stays shown.
TEST_F(TabOps, ClosePaneIndexTable) {
  struct Case {
    std::size_t tabs;
    std::uint64_t active;
    std::uint64_t close;  // the tab whose only pane closes
    std::uint64_t want_active;
    std::vector<std::uint64_t> want_tabs;  // first pane ids left
  };
  const Case cases[] = {
      {3, 2, 2, 1, {0, 1}},     // the active last tab: the new last one
      {3, 2, 0, 1, {1, 2}},     // left of the active one: the same tab stays shown
      {3, 0, 0, 0, {1, 2}},     // the active first tab: the one that followed it
      {3, 0, 2, 0, {0, 1}},     // right of the active one
      {2, 1, 0, 0, {1}},        // left of the active last tab
  };
  for (const auto& c : cases) {
    // In a fresh App the tab index and the id of its one pane are equal, so the table's numbers
    // serve as both.
    App app = app_with_tabs(c.tabs);
    app.active_tab = c.active;
    close_pane(app, c.close);
    EXPECT_EQ(app.active_tab, c.want_active) << "close " << c.close << " of " << c.tabs;
    EXPECT_EQ(first_ids(app), c.want_tabs) << "close " << c.close << " of " << c.tabs;
    // The notice belongs to the case where the last visible tab is replaced; here another one
    // remains.
    EXPECT_FALSE(app.window_notice.text());
    // The tab shown after a close must ask for the prompt focus, even when it was already the
    // active one.
    EXPECT_TRUE(first_leaf(app.active().root).focus_prompt_request);
  }
}

TEST_F(TabOps, LastVisibleTabIsReplacedFromTheDefaultConfig) {
  App app = app_with_tabs(1);
  Tab hidden = make_tab(pane::new_pane(app.take_pane_id()));
  // A hidden tab does not count as one to fall back on, so closing pane 0 still leaves nothing to
  // show.
  hidden.hidden = true;
  app.tabs.push_back(std::move(hidden));
  // The temporary home has no config folder yet, so this load supplies the two seeded configs.
  auto loaded = load_tab_configs();
  ASSERT_EQ(loaded.configs.size(), 2u);
  app.tab_configs = loaded.configs;
  app.default_tab_config_file = loaded.configs[0].path;  // "Agent + local server", no parameters
  close_pane(app, 0);
  EXPECT_EQ(app.window_notice.text(), "Session closed — a fresh one took its place");
  ASSERT_EQ(app.tabs.size(), 2u);
  EXPECT_TRUE(app.tabs[0].hidden);
  // Closing tab 0 moves the hidden tab to index 0, and the replacement is added after it at index
  // 1.
  EXPECT_EQ(app.active_tab, 1u);
  EXPECT_EQ(app.active().title, "Agent + local server");
  EXPECT_EQ(pane_count(app.active().root), 2u);
}

TEST_F(TabOps, LastVisibleTabWithParamsDefaultGetsAPlainTab) {
  App app = App::make();
  TabConfig c;
  c.name = "Needs input";
  c.path = "/x/needs.toml";
  c.panes.push_back(PaneNode{.id = "main"});
  // A parameter without a default would need an answer from the user before the config could open.
  c.params["repo"] = Param{};
  app.tab_configs = {c};
  app.default_tab_config_file = "/x/needs.toml";
  close_pane(app, 0);
  EXPECT_EQ(app.window_notice.text(), "Session closed — a fresh one took its place");
  ASSERT_EQ(app.tabs.size(), 1u);
  // The replacement must appear at once, so no launcher opens to ask for the value, and the
  // missing title shows that the config was not used.
  EXPECT_FALSE(app.tab_config_launcher);
  EXPECT_FALSE(app.active().title);
  // Id 0 was spent on the closed pane, so the plain tab gets pane 1.
  EXPECT_EQ(app.active().focused, 1u);
}

TEST_F(TabOps, ClosingFocusedPaneMovesFocusToFirstLeaf) {
  App app = App::make();
  // After both splits the tree is 0 beside a split of 1 and 2. Pane 1 is thus the first child of
  // the root's second child, which is the path used below.
  split_focused_pane(app, false);  // 1
  split_focused_pane(app, true);   // 2, focused
  app.active().root.split()->second->split()->first->leaf()->agent =
      agent::AgentSession::make("/", std::nullopt, 1);
  app.active().root.split()->second->split()->first->leaf()->agent->textures = {7, 8};
  close_pane(app, 1);  // not focused
  EXPECT_EQ(app.active().focused, 2u);
  // Closing a pane with an agent queues its texture handles on the App, so they are not lost along
  // with the session.
  EXPECT_EQ(app.textures_to_release, (std::vector<agent::TextureHandle>{7, 8}));
  close_pane(app, 2);
  // The closed pane had the focus, so it passes to the first leaf left in the tree.
  EXPECT_EQ(app.active().focused, 0u);
  EXPECT_EQ(pane_count(app.active().root), 1u);
}

TEST_F(TabOps, StaleFocusStillSpendsAnId) {
  App app = App::make();
  // No pane has id 42, so the split finds nothing to divide.
  app.active().focused = 42;
  split_focused_pane(app, false);
  // The id is used up even though no pane was created: the counter goes from 1 to 2, then to 3 on
  // the next attempt.
  EXPECT_EQ(app.next_pane_id, 2u);
  EXPECT_EQ(app.active().focused, 42u);
  EXPECT_TRUE(app.active().root.is_leaf());
  split_focused_pane(app, false);
  EXPECT_EQ(app.next_pane_id, 3u);
}

TEST_F(TabOps, IdsAreNeverReused) {
  App app = App::make();
  split_focused_pane(app, false);
  split_focused_pane(app, false);
  split_focused_pane(app, false);  // 3
  close_pane(app, 3);
  split_focused_pane(app, false);
  // Pane 3 is gone, but its number is not given out again, so something still holding id 3 cannot
  // reach a different pane.
  EXPECT_EQ(app.active().focused, 4u);
}

TEST_F(TabOps, AgentFirstStartsSessionsButNotForStartCommands) {
  // Set before App::make(), so that panes created from here on see it.
  agent_first(true);
  App app = App::make();
  add_tab(app, std::filesystem::path("/tmp"));
  auto* p = focused_pane(app);
  ASSERT_TRUE(p->agent);
  EXPECT_EQ(p->cwd, "/tmp");
  EXPECT_TRUE(p->context_refresh_requested);
  split_focused_pane(app, false);
  // The pane is looked up again because the split rearranges the tree, after which the earlier
  // pointer may no longer be valid.
  EXPECT_TRUE(focused_pane(app)->agent);

  TabConfig c;
  c.name = "Cmd";
  c.panes.push_back(PaneNode{.id = "main", .commands = std::vector<std::string>{"true"}});
  open_tab_with_values(app, c, {});
  // A start command needs a terminal to run in, so it wins over the agent_first setting.
  EXPECT_FALSE(focused_pane(app)->agent);
  EXPECT_EQ(focused_pane(app)->start_command, "true");
}

TEST_F(TabOps, OpenTabStartsTheRequestedKindOverAgentFirst) {
  agent_first(true);
  App app = App::make();
  open_tab(app, NewSessionRequest{std::filesystem::path("/tmp"), "hello", NewSessionKind::Orchestrator});
  auto* p = focused_pane(app);
  ASSERT_TRUE(p->agent);
  // The new tab first gets a session from agent_first; the requested kind then replaces it.
  EXPECT_EQ(p->agent->flavor, agent::SessionFlavor::Orchestrator);
  EXPECT_EQ(p->agent->first_prompt, "hello");
  EXPECT_EQ(p->retired_agents.size(), 1u);  // the agent_first session, archived
}

TEST_F(TabOps, ResolvePaneAliasFollowsAtMostFiveHops) {
  App app = App::make();
  // Without a substitution the id comes back unchanged, and the flag says that nothing was
  // followed.
  EXPECT_EQ(resolve_pane_alias(app, 1), std::make_pair(std::uint64_t{1}, false));
  // Builds the chain 1 to 2 to 3 and so on up to 10.
  for (std::uint64_t i = 1; i < 10; ++i) app.worker_substitutions[i] = i + 1;
  // Five hops lead from 1 to 6, and the search stops there although 6 has a substitution too. The
  // limit also ends a walk through a circular chain.
  EXPECT_EQ(resolve_pane_alias(app, 1), std::make_pair(std::uint64_t{6}, true));
  // From 8 the chain ends after two hops, within the limit.
  EXPECT_EQ(resolve_pane_alias(app, 8), std::make_pair(std::uint64_t{10}, true));
}

TEST_F(TabOps, RenameLabels) {
  App app = App::make();
  app.active().title = "Mine";
  begin_rename_pane(app, 0);
  EXPECT_TRUE(app.rename_editor.active);
  // In a tab with a single pane the editor starts from the tab's title; after the split below it
  // starts from the pane's own name.
  EXPECT_EQ(app.rename_editor.text, "Mine");
  EXPECT_TRUE(app.rename_editor.focus_request);
  split_focused_pane(app, false);
  focused_pane(app)->name = "logs";
  begin_rename_pane(app, 1);
  EXPECT_EQ(app.rename_editor.text, "logs");
  // An id that matches no pane gives an empty text, not the "logs" left from the previous rename.
  begin_rename_pane(app, 77);
  EXPECT_EQ(app.rename_editor.text, "");
  begin_rename_pane(app, 1);
  // Closing the pane being renamed must end the edit, or the typed name would have no pane to go
  // to.
  close_pane(app, 1);
  EXPECT_FALSE(app.rename_editor.active);
  EXPECT_TRUE(app.rename_editor.text.empty());
}

TEST_F(TabOps, ActivatePaneAsksForFocus) {
  App app = app_with_tabs(2);
  app.tabs[0].root.leaf()->agent = agent::AgentSession::make("/", std::nullopt, 0);
  // Cleared first, so that the check below proves activate_pane() set it.
  app.tabs[0].root.leaf()->agent->focus_input = false;
  activate_pane(app, 0, 0);
  EXPECT_EQ(app.active_tab, 0u);
  EXPECT_TRUE(app.tabs[0].root.leaf()->focus_prompt_request);
  EXPECT_TRUE(app.tabs[0].root.leaf()->agent->focus_input);
  // There is no 5 in this App; the call is ignored and the shown tab stays.
  activate_pane(app, 5, 0);
  EXPECT_EQ(app.active_tab, 0u);
}

TEST_F(TabOps, FolderDisplayNames) {
  // The root has no last component to use, so a fixed name stands in.
  EXPECT_EQ(repos::repo_dir_name("/"), "repo");
  EXPECT_EQ(repos::repo_dir_name("/home/u/proj"), "proj");
  EXPECT_EQ(repos::repo_dir_name("/home/u/proj/"), "proj");
  // \xff cannot occur in UTF-8; it is replaced by U+FFFD, whose three bytes are EF BF BD.
  EXPECT_EQ(repos::repo_dir_name(std::string("/x/b\xff")), "b\xEF\xBF\xBD");
  // Names a folder inside the managed one: never a step out of it.
  EXPECT_EQ(repos::repo_dir_name("/home/u/.."), "repo");
}

TEST_F(TabOps, OutOfRangeActiveIndexIsABoundsFailure) {
  App app = App::make();
  app.active_tab = 3;
  // A bad index surfaces as an exception from both calls, before they can touch a tab that does
  // not exist.
  EXPECT_THROW(split_focused_pane(app, false), std::out_of_range);
  EXPECT_THROW(close_focused_pane(app), std::out_of_range);
}

// The panel opens at once, its header and loading line drawn while git looks for the
// repository on the panel's worker; without one the panel closes and the notice says why.
TEST_F(TabOps, CodeReviewNoticesFromRealGit) {
  App app = App::make();
  auto plain = home() / "plain";
  std::filesystem::create_directories(plain);
  // Polls until the first refresh has arrived, or for at most 30 seconds, then reports whether the
  // panel was closed as refused. ASSERT macros cannot be used in a lambda that returns a value,
  // hence the explicit return when no panel opened.
  auto refused_after_refresh = [&] {
    EXPECT_TRUE(app.code_review);
    if (!app.code_review) return false;
    EXPECT_TRUE(app.code_review->loading);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!app.code_review->poll_refresh() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return close_refused_review(app);
  };
  open_code_review(app, plain.string());
  ASSERT_TRUE(refused_after_refresh());
  EXPECT_EQ(app.window_notice.text(), "No git repository in ~/plain — cd into your project, then try again");
  EXPECT_FALSE(app.code_review);
  // With an empty PATH git cannot be found, so the same folder must now give the other reason.
  temp_home_.set_env("PATH", "");
  open_code_review(app, plain.string());
  ASSERT_TRUE(refused_after_refresh());
  EXPECT_EQ(app.window_notice.text(), "Code review needs git, which isn't installed or isn't on PATH");
}

// Inside a repository the first refresh brings the repository's top: the panel is rooted there
// and lists the change.
TEST_F(TabOps, CodeReviewFromASubfolderIsRootedAtTheRepositoryTop) {
  auto repo = home() / "proj";
  std::filesystem::create_directories(repo / "sub");
  std::ofstream(repo / "a.txt") << "one\n";
  // The author is given on the command line because a temporary home has no git settings, and -b
  // main fixes the branch name checked below whatever git's default is.
  ASSERT_EQ(std::system(("cd '" + repo.string() +
                         "' && git init -q -b main && git add -A && git -c user.email=a@b -c user.name=t commit -q -m i")
                            .c_str()),
            0);
  // Changes the file after the commit, so there is exactly one difference to list.
  std::ofstream(repo / "a.txt") << "two\n";
  App app = App::make();
  open_code_review(app, (repo / "sub").string());
  ASSERT_TRUE(app.code_review);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!app.code_review->poll_refresh() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_FALSE(close_refused_review(app));
  ASSERT_TRUE(app.code_review);
  // Both sides are resolved, since the temporary folder may itself lie behind a symbolic link.
  EXPECT_EQ(std::filesystem::canonical(app.code_review->root), std::filesystem::canonical(repo));
  EXPECT_EQ(app.code_review->folder_name, "proj");
  EXPECT_EQ(app.code_review->branch, "main");
  ASSERT_EQ(app.code_review->files.size(), 1u);
  EXPECT_EQ(app.code_review->files[0].path, "a.txt");
}

TEST_F(TabOps, WorktreeWorkerCreatesAWorktreeAndRefusesASecond) {
  auto repo = home() / "proj";
  std::filesystem::create_directories(repo);
  // A worktree needs a commit to check out, and an empty one is enough.
  ASSERT_EQ(std::system(("cd '" + repo.string() +
                         "' && git init -q -b main && git -c user.email=a@b -c user.name=t commit -q --allow-empty -m i")
                            .c_str()),
            0);
  App app = App::make();
  create_worktree_in_background(app, repo);
  EXPECT_EQ(app.window_notice.text(), "Creating a worktree for proj…");
  // The first job's answer has not been received yet, so a second request is refused and just
  // changes the notice.
  create_worktree_in_background(app, repo);
  EXPECT_EQ(app.window_notice.text(), "Already creating a worktree…");
  // Waits for the background job to answer, so the checks below see a finished worktree.
  auto answer = app.worktree_job->recv();
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->result.has_value()) << answer->result.error().message;
  EXPECT_EQ(*answer->result, settings::config_dir() / "worktrees" / "proj" / answer->branch);
  EXPECT_TRUE(std::filesystem::is_directory(*answer->result));
  // In a linked worktree .git is a file, not a folder, so the test asks just that it exists.
  EXPECT_TRUE(std::filesystem::exists(*answer->result / ".git"));
}

TEST_F(TabOps, NewSessionFolderFallsBackToTheProcessFolder) {
  App app = App::make();
  focused_pane(app)->cwd = "/srv";
  EXPECT_EQ(new_session_folder(app), "/srv");
  // No pane has id 99, so there is no pane folder to take and the process's own folder is used.
  app.active().focused = 99;
  EXPECT_EQ(new_session_folder(app), std::filesystem::current_path());
}

}  // namespace
}  // namespace drav::app
