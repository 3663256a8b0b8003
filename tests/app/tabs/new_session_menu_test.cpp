/*
 * Follows the new-session menu from its rows to the effect of a choice. new_tab_menu_entries
 * builds the rows from plain inputs, show_new_session_menu draws them and returns an answer, and
 * apply_new_session_answer carries the answer out on the App. The tests enter at each of these
 * points and send real clicks through the UI harness where the drawing matters. Launchers work the
 * same way, with apply_launcher_outcome as the last step. Tracking a repository needs several
 * frames to settle, and configs changed on disk are picked up at most once a second, measured by a
 * time the caller passes in.
 */
#include "app/tabs/new_session_menu.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/services/session_actions.h"
#include "repos/repos.h"
#include "app/tabs/tab_config_folder.h"
#include "app/window/frame_loop.h"
#include "settings/data_dirs.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;

class NewSessionMenu : public drav::test::TempHomeTest {
 protected:
  // A config with a single pane. Without a path it stands for one that has no file, which cannot
  // be made the default.
  TabConfig config(const std::string& name, std::optional<fs::path> path = std::nullopt) {
    TabConfig c;
    c.name = name;
    PaneNode n;
    n.id = "main";
    c.panes.push_back(n);
    c.path = std::move(path);
    return c;
  }
};

TEST_F(NewSessionMenu, DefaultTabConfigTogglesTheMarker) {
  App app = App::make();
  const fs::path a = home() / "a.toml", b = home() / "b.toml";
  std::ofstream(a) << "name = \"A\"\n";
  std::ofstream(b) << "name = \"B\"\n";
  app.tab_configs = {config("A", a), config("B", b), config("No file")};
  // Each step starts from the state the one before left. 0 sets a, 1 moves the default to b, 1
  // again removes it, 0 sets a; then 2, which has no file, and 9, which is past the three configs,
  // leave a in place.
  struct Step {
    std::size_t index;
    std::optional<fs::path> want;
  };
  // Another config replaces the default; the default again removes it; one without a file does nothing.
  for (const Step& s : {Step{0, a}, Step{1, b}, Step{1, std::nullopt}, Step{0, a}, Step{2, a}, Step{9, a}}) {
    apply_new_session_answer(app, {NewSessionChoice::DefaultTabConfig, s.index}, std::nullopt);
    EXPECT_EQ(app.default_tab_config_file, s.want) << s.index;
    // The marker on disk has to follow the value in the App at every step, including the one that
    // removes it.
    EXPECT_EQ(read_default_tab_config(), s.want) << s.index;
  }
}

TEST_F(NewSessionMenu, ChoicesOpenTabsAndIndicesOutOfRangeDoNothing) {
  App app = App::make();
  app.tab_configs = {config("Solo")};
  struct Case {
    NewSessionAnswer answer;
    TeamTabConfigs team;
    std::size_t tabs_added;
    std::optional<std::string> notice;
  };
  // A local config index past the end is ignored without a word. A team index gives a notice, both
  // when there is no team list at all and when the list is too short: index 1 with one shared
  // config.
  const Case cases[] = {
      {{NewSessionChoice::NewSession, 0}, std::nullopt, 1, std::nullopt},
      {{NewSessionChoice::NewTerminalTab, 0}, std::nullopt, 1, std::nullopt},
      {{NewSessionChoice::TabConfig, 0}, std::nullopt, 1, std::nullopt},
      {{NewSessionChoice::TabConfig, 1}, std::nullopt, 0, std::nullopt},
      {{NewSessionChoice::Worktree, 0}, std::nullopt, 0, std::nullopt},
      {{NewSessionChoice::TeamTabConfig, 0}, std::nullopt, 0, "That team tab config isn't shared any more."},
      {{NewSessionChoice::TeamTabConfig, 1}, std::vector<TabConfig>{config("Team")}, 0,
       "That team tab config isn't shared any more."},
      {{NewSessionChoice::TeamTabConfig, 0}, std::vector<TabConfig>{config("Team")}, 1, std::nullopt},
      {{NewSessionChoice::TrackFolder, 0}, std::nullopt, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    // Cleared for each case, or a notice left by an earlier one would be taken for this one's.
    app.window_notice = {};
    // The cases share one App and its tabs pile up, so the difference is compared and not the
    // total.
    const std::size_t before = app.tabs.size();
    apply_new_session_answer(app, c.answer, c.team);
    EXPECT_EQ(app.tabs.size(), before + c.tabs_added) << int(c.answer.choice) << " " << c.answer.index;
    EXPECT_EQ(app.window_notice.text(), c.notice) << int(c.answer.choice);
  }
  apply_new_session_answer(app, {NewSessionChoice::NewSession, 0}, std::nullopt);
  // A new session has an agent from the start, while a terminal tab has none; that is the
  // difference between the two choices, since both add one tab.
  EXPECT_TRUE(find_pane(app.tabs.back().root, app.tabs.back().focused)->agent);
  apply_new_session_answer(app, {NewSessionChoice::NewTerminalTab, 0}, std::nullopt);
  EXPECT_FALSE(find_pane(app.tabs.back().root, app.tabs.back().focused)->agent);
}

// The repository to track is the one the window's refresh found for the new-session folder, and the
// tracked list comes back with the refresh that adds it.
TEST_F(NewSessionMenu, TrackingTheWorkspaceFolder) {
  App app = App::make();
  EXPECT_FALSE(repos::offer_track_current_repo(app.repos_refresh, app.repos));  // no refresh ran yet
  const fs::path repo = home() / "proj";
  fs::create_directories(repo);
  ASSERT_EQ(std::system(("git -C '" + repo.string() + "' init -q").c_str()), 0);
  app.active().root.leaf()->cwd = repo;
  // Runs frames without drawing until the refresh is over. The work finishes in the background, so
  // one frame is not enough. It gives up with false after 500 tries 10 ms apart, about five
  // seconds, so that a refresh that never ends fails the test instead of hanging it.
  auto settle = [&] {
    for (int i = 0; i < 500; ++i) {
      FrameInput input;
      FrameEnv env{input};
      env.draw = false;
      frame_before_toolkit(app, env);
      frame_after_toolkit(app, env);
      // Both parts are needed: last_folder shows that a refresh has been made for some folder, and
      // an empty receiver that none is still under way.
      if (app.repos_refresh.last_folder && !app.repos_refresh.receiver) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  ASSERT_TRUE(settle());
  EXPECT_EQ(app.repos_refresh.last_folder, repo);
  // Finding the repository does not track it: the list stays empty until the offer is taken up.
  EXPECT_TRUE(app.repos.empty());
  EXPECT_TRUE(repos::offer_track_current_repo(app.repos_refresh, app.repos));
  apply_new_session_answer(app, {NewSessionChoice::TrackFolder, 0}, std::nullopt);
  ASSERT_TRUE(settle());
  ASSERT_EQ(app.repos.size(), 1u);
  // The path may come back with symbolic links resolved, for instance when the temporary folder is
  // reached through one, so both sides are made canonical before they are compared.
  EXPECT_EQ(fs::canonical(app.repos[0]), fs::canonical(repo));
  EXPECT_EQ(repos::load_repos(), app.repos);
  // Once the repository is in the list, the offer to track it must go away.
  EXPECT_FALSE(repos::offer_track_current_repo(app.repos_refresh, app.repos));
}

TEST_F(NewSessionMenu, LauncherOutcomesByMode) {
  const std::map<std::string, std::string> values{{"file", "a.txt"}};
  // Insert mode puts the filled prompt on the pane's prompt line.
  App app = App::make();
  // The fourth argument picks the mode, true to insert and false to run; the last is the id of the
  // pane that asked, here the first pane, 0.
  app.tab_config_launcher = build_prompt_launcher("fix", "fix {{file}} now", {"file"}, true, 0);
  EXPECT_EQ(app.tab_config_launcher->rows.size(), 1u);
  apply_launcher_outcome(app, {true, values});
  EXPECT_FALSE(app.tab_config_launcher);
  EXPECT_EQ(find_pane(app.tabs[0].root, 0)->prompt_text, "fix a.txt now");

  // Run mode starts a conversation in a terminal pane and sends the filled prompt there.
  app.tab_config_launcher = build_prompt_launcher("fix", "fix {{ file }} now", {"file"}, false, 0);
  // The placeholder is written with spaces inside the braces this time and is filled just the
  // same.
  apply_launcher_outcome(app, {true, values});
  const Pane& p = *find_pane(app.tabs[0].root, 0);
  ASSERT_TRUE(p.agent);
  ASSERT_EQ(p.agent->transcript.size(), 1u);
  EXPECT_EQ(p.agent->transcript[0].text, "fix a.txt now");
  EXPECT_TRUE(p.agent->transcript[0].from_user);

  // A closed pane gets nothing; cancel only closes.
  app.tab_config_launcher = build_prompt_launcher("fix", "x", {}, false, 77);
  // The id 77 belongs to no pane, as if the pane had been closed while the launcher was up. The
  // launcher still closes, and the window notice tells the user, since there is no pane to show it
  // in.
  apply_launcher_outcome(app, {true, values});
  EXPECT_EQ(app.window_notice.text(), "The pane that asked for this prompt is closed — nothing was sent.");
  EXPECT_FALSE(app.tab_config_launcher);
  app.window_notice = {};
  app.tab_config_launcher = build_prompt_launcher("fix", "again", {}, false, 0);
  apply_launcher_outcome(app, {false, {}});
  EXPECT_FALSE(app.tab_config_launcher);
  // Still the one message from the run above, so cancelling sent nothing.
  EXPECT_EQ(find_pane(app.tabs[0].root, 0)->agent->transcript.size(), 1u);
  EXPECT_FALSE(app.window_notice.text());

  // Tab config mode opens the tab with the values.
  TabConfigLauncher tab;
  // The mode is not set here: a launcher built by default opens a tab config.
  tab.source = config("Two");
  app.tab_config_launcher = tab;
  const std::size_t before = app.tabs.size();
  apply_launcher_outcome(app, {true, {}});
  EXPECT_EQ(app.tabs.size(), before + 1);
}

TEST_F(NewSessionMenu, ThePromptIntentOpensTheLauncherInItsMode) {
  App app = App::make();
  // The prompt text comes before its name here, the other way round from build_prompt_launcher.
  // Both are strings, so a mix-up would compile.
  open_prompt_launcher(app, PromptLaunch{0, "review {{pr}}", "review", {"pr"}, false});
  ASSERT_TRUE(app.tab_config_launcher);
  EXPECT_EQ(app.tab_config_launcher->mode, LauncherMode::RunPrompt);
  EXPECT_EQ(app.tab_config_launcher->source.name, "review");
  EXPECT_EQ(app.tab_config_launcher->prompt_pane_id, 0u);
  // Asking again while a launcher is open replaces it, mode included.
  open_prompt_launcher(app, PromptLaunch{0, "x", "paste", {}, true});
  EXPECT_EQ(app.tab_config_launcher->mode, LauncherMode::InsertPrompt);
}

using Entry = NewTabMenuEntry;
using EK = NewTabMenuEntry::Kind;

// Turns the rows into text so that a whole menu can be compared in one go. A divider becomes --,
// an item its icon, label and hint in brackets, and the remaining kinds their label and hint with
// a bar between. An empty hint leaves no trace, so a hint on the wrong row shows up as a
// difference.
std::vector<std::string> shown(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const Entry& e : entries) {
    switch (e.kind) {
      case EK::Divider: out.push_back("--"); break;
      case EK::Item: out.push_back(e.icon + " " + e.label + (e.hint.empty() ? "" : " [" + e.hint + "]")); break;
      default: out.push_back(e.label + (e.hint.empty() ? "" : " | " + e.hint)); break;
    }
  }
  return out;
}

TEST_F(NewSessionMenu, AnEmptyMenuHoldsAgentTerminalNewConfigAndTheHint) {
  // Nothing is set, so the sections for configs, problems and worktrees must vanish together with
  // their dividers.
  const NewSessionMenuInputs in;
  EXPECT_EQ(shown(new_tab_menu_entries(in)),
            (std::vector<std::string>{"\u2726 Agent", "\u25A6 Terminal [Ctrl+Shift+T]", "--", "+ New Tab Config", "--",
                                      "right-click a config \u2192 set Ctrl+Shift+T default"}));
}

TEST_F(NewSessionMenu, TheDefaultChordHintFollowsTheDefaultConfig) {
  const std::vector<TabConfig> configs{config("Dev", fs::path("/c/dev.toml")), config("Ops", fs::path("/c/ops.toml"))};
  NewSessionMenuInputs in;
  // The inputs hold a pointer, not a copy, so configs has to outlive them.
  in.tab_configs = &configs;
  struct Case {
    std::optional<fs::path> default_key;
    std::vector<std::string> first_four;
  };
  // The chord is shown on exactly one row, the one it would open. With no default that is
  // Terminal; with dev.toml the hint moves to Dev, whose icon also turns into a star.
  const Case cases[] = {
      {std::nullopt, {"\u2726 Agent", "\u25A6 Terminal [Ctrl+Shift+T]", "--", "\u25B7 Dev"}},
      {fs::path("/c/dev.toml"), {"\u2726 Agent", "\u25A6 Terminal", "--", "\u2605 Dev [Ctrl+Shift+T]"}},
      // A default that names no loaded config leaves the hint on "Terminal".
      {fs::path("/c/gone.toml"), {"\u2726 Agent", "\u25A6 Terminal [Ctrl+Shift+T]", "--", "\u25B7 Dev"}},
  };
  for (const Case& c : cases) {
    in.default_config = c.default_key;
    const auto rows = shown(new_tab_menu_entries(in));
    // Guards the range of four and the access to rows[4] below, which would otherwise read past
    // the end of a short menu.
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 4), c.first_four);
    EXPECT_EQ(rows[4], "\u25B7 Ops");
  }
}

TEST_F(NewSessionMenu, ProblemsAndWorktreeRows) {
  // Only the first line of a message is shown, and its outer spaces are trimmed before it is
  // measured. The 41 x's are one over the limit of 40, so 39 remain, followed by an ellipsis.
  const std::vector<std::pair<std::string, std::string>> errors{
      {"bad.toml", "  " + std::string(41, 'x') + "  \nsecond line"}, {"short.toml", "line 3: no panes\nmore"}};
  // The path / has no last component to use as a name, so its row falls back to the word repo.
  const std::vector<fs::path> repos{"/home/u/src/drav", "/"};
  NewSessionMenuInputs in;
  in.errors = &errors;
  in.repos = &repos;
  in.offer_track = true;
  EXPECT_EQ(shown(new_tab_menu_entries(in)),
            (std::vector<std::string>{"\u2726 Agent", "\u25A6 Terminal [Ctrl+Shift+T]", "--",
                                      "bad.toml failed to parse | " + std::string(39, 'x') + "\u2026",
                                      "short.toml failed to parse | line 3: no panes", "--", "\u2442 Worktree: drav",
                                      "\u2442 Worktree: repo", "+ Track this repo for worktrees", "--",
                                      "+ New Tab Config", "--", "right-click a config \u2192 set Ctrl+Shift+T default"}));
  EXPECT_EQ(first_line_clipped(std::string(40, 'y'), 40), std::string(40, 'y'));
  // é takes two bytes but counts as one character. With 40 y's that makes 41, so é and 38 y's stay
  // and the ellipsis is the fortieth.
  EXPECT_EQ(first_line_clipped("\u00e9" + std::string(40, 'y'), 40), "\u00e9" + std::string(38, 'y') + "\u2026");
}

TEST_F(NewSessionMenu, RightClicksMoveTheDefaultAndKeepTheMenuOpen) {
  const fs::path dir = settings::config_dir() / "tab_configs";
  fs::create_directories(dir);
  test::UiHarness ui{test::HarnessOptions{.width = 1000, .height = 680}};
  App app = App::make();
  app.tab_configs = {config("Dev", dir / "dev.toml")};
  app.window.new_session_menu_open = true;
  app.chrome.new_session_anchor = ui::Vec2{100, 50};
  // Each frame shows the menu and applies its answer at once, so the effect of a click can be read
  // from the App afterwards.
  auto frames = [&](int n) {
    ui.run_bare(n, [&] { apply_new_session_answer(app, show_new_session_menu(app, std::nullopt), std::nullopt); });
  };
  frames(2);
  // Agent, Terminal, the divider (9), then Dev.
  const float dev_y = 50 + 6 + 26 + 26 + 9 + 13;
  // Button 1 is the right one in ImGui's numbering. The row's middle is at 50 + 6 + 26 + 26 + 9 +
  // 13 = 130, so this sum has to change whenever a row is added above Dev or a height is altered.
  ui.click_button(160, dev_y, 1);
  frames(4);
  EXPECT_TRUE(app.window.new_session_menu_open);
  EXPECT_EQ(app.default_tab_config_file, std::optional<fs::path>(dir / "dev.toml"));
  // The same click on the row that is now the default removes it again, and the menu still stays
  // open.
  ui.click_button(160, dev_y, 1);
  frames(4);
  EXPECT_TRUE(app.window.new_session_menu_open);
  EXPECT_FALSE(app.default_tab_config_file);
}

// Opening the menu looks at the configs folder, at most once a second: a config saved or
// added or removed on disk since the configs were read is what the menu lists next.
TEST_F(NewSessionMenu, OpeningTheMenuReadsConfigsChangedOnDisk) {
  const fs::path dir = settings::config_dir() / "tab_configs";
  fs::create_directories(dir);
  // Replaces the whole file, so writing a.toml a second time acts as an edit saved from outside.
  auto write = [&](const std::string& file, const std::string& text) {
    std::ofstream(dir / file, std::ios::binary | std::ios::trunc) << text;
  };
  // The command varies along with the name, so the listing shows that the panes were read again
  // and not just the names.
  auto toml = [](const std::string& name, const std::string& command) {
    return "name = \"" + name + "\"\n[[panes]]\nid = \"main\"\ntype = \"terminal\"\ncommands = [\"" + command + "\"]\n";
  };
  write("a.toml", toml("Before", "make"));
  App app = App::make();
  LoadedTabConfigs loaded = load_tab_configs();
  app.tab_configs = std::move(loaded.configs);
  // The stamp belongs to the configs it was loaded with; the first check below relies on it to
  // find nothing changed.
  app.tab_config_stamp = std::move(loaded.stamp);
  auto listed = [&] {
    std::vector<std::string> out;
    // Both at() calls throw on an empty list, so every config loaded here needs a pane with a
    // command, which toml() provides.
    for (const TabConfig& c : app.tab_configs) out.push_back(c.name + ": " + c.panes.at(0).commands.value_or(std::vector<std::string>{}).at(0));
    return out;
  };
  using namespace std::chrono_literals;
  // The times are made up and passed in, so the test never has to wait. Starting an hour after the
  // clock's zero puts t0 well over a second past a default time point.
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  EXPECT_FALSE(reload_changed_tab_configs(app, t0));  // nothing changed: nothing read
  write("a.toml", toml("After edit", "make test"));
  // The look at t0 counts although it found nothing: 999 ms later is too soon, and 1000 ms is
  // enough. The edit is not lost, just seen at the next look.
  EXPECT_FALSE(reload_changed_tab_configs(app, t0 + 999ms));  // looked a moment ago
  EXPECT_EQ(listed(), std::vector<std::string>{"Before: make"});
  EXPECT_TRUE(reload_changed_tab_configs(app, t0 + 1000ms));
  EXPECT_EQ(listed(), std::vector<std::string>{"After edit: make test"});

  write("b.toml", toml("Added", "ls"));
  // A file that does not parse goes into the error list and does not keep the others from loading.
  write("bad.toml", "name = ");
  EXPECT_TRUE(reload_changed_tab_configs(app, t0 + 2000ms));
  // The order is not that of the file names: Added from b.toml comes before After edit from
  // a.toml.
  EXPECT_EQ(listed(), (std::vector<std::string>{"Added: ls", "After edit: make test"}));
  ASSERT_EQ(app.window.tab_config_errors.size(), 1u);
  EXPECT_EQ(app.window.tab_config_errors[0].first, "bad.toml");

  fs::remove(dir / "a.toml");
  fs::remove(dir / "bad.toml");
  // Removing files counts as a change even though no remaining file was written, and the error of
  // the deleted bad.toml goes with it.
  EXPECT_TRUE(reload_changed_tab_configs(app, t0 + 3000ms));
  EXPECT_EQ(listed(), std::vector<std::string>{"Added: ls"});
  EXPECT_TRUE(app.window.tab_config_errors.empty());
  // Another second has passed, but the folder is as it was, so the result is false again.
  EXPECT_FALSE(reload_changed_tab_configs(app, t0 + 4000ms));
}

TEST_F(NewSessionMenu, ClicksOnTheMenu) {
  test::UiHarness ui{test::HarnessOptions{.width = 1000, .height = 680}};
  App app = App::make();
  app.window.new_session_menu_open = true;
  app.chrome.new_session_anchor = ui::Vec2{100, 50};
  auto frames = [&](int n) {
    ui.run_bare(n, [&] { apply_new_session_answer(app, show_new_session_menu(app, std::nullopt), std::nullopt); });
  };
  frames(2);
  // The second row (6 inside the frame, rows of 26) opens a terminal tab and closes the menu.
  ui.click(160, 50 + 6 + 26 + 13);
  frames(4);
  // The tab from App::make plus the one opened by the click, so the click was acted on once
  // although four frames ran.
  EXPECT_EQ(app.tabs.size(), 2u);
  EXPECT_FALSE(find_pane(app.tabs[1].root, app.tabs[1].focused)->agent);
  EXPECT_FALSE(app.window.new_session_menu_open);
  // A click beside the menu closes it and does nothing else.
  app.window.new_session_menu_open = true;
  // The reopened menu has to be drawn before a click beside it can close it.
  frames(2);
  ui.click(800, 500);
  frames(4);
  EXPECT_FALSE(app.window.new_session_menu_open);
  EXPECT_EQ(app.tabs.size(), 2u);
}

TEST_F(NewSessionMenu, TheLauncherBackdropAndEscapeCancel) {
  test::UiHarness ui{test::HarnessOptions{.width = 1000, .height = 680}};
  App app = App::make();
  auto frames = [&](int n) {
    ui.run_bare(n, [&] {
      // Applying an outcome clears the launcher, and the remaining frames of the same run must not
      // dereference it.
      if (!app.tab_config_launcher) return;
      // The outcome is applied after the call has returned, because applying it destroys the
      // launcher that the call was drawing.
      if (auto out = show_tab_config_launcher(*app.tab_config_launcher)) apply_launcher_outcome(app, *out);
    });
  };
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"backdrop", [&] { ui.click(20, 660); }},
      {"escape", [&] { ui.chord(ImGuiKey_Escape); }},
  };
  for (const Case& c : cases) {
    // Built anew for each case, since the one before has closed it. The value of file is left as
    // it comes, because cancelling does not need it.
    app.tab_config_launcher = build_prompt_launcher("fix", "fix {{file}}", {"file"}, false, 0);
    frames(3);
    ASSERT_TRUE(app.tab_config_launcher) << c.what;  // it stays open by itself
    c.act();
    frames(4);
    EXPECT_FALSE(app.tab_config_launcher) << c.what;
    EXPECT_FALSE(find_pane(app.tabs[0].root, 0)->agent) << c.what;  // nothing ran
  }
}

}  // namespace
}  // namespace drav::app
