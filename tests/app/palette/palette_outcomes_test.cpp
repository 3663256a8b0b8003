// The palette's numbered commands and the window rules behind them.
#include "palette/palette_outcomes.h"

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "app/services/export_dialog.h"
#include "support/review_editor_open.h"
#include "support/file_bytes.h"
#include "app/window/frame_loop.h"
#include "app/services/session_actions.h"
#include "app/tabs/last_conversation.h"
#include "app/tabs/tab_ops.h"
#include "app/tabs/tab_settings.h"
#include "settings/data_dirs.h"
#include "tools/drive_editor.h"
#include "settings/settings_store.h"
#include "support/app_window.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

// Checks the palette's numbered commands, first through the functions that map numbers, titles and
// tab indexes, then by running commands and outcomes on an App in a temporary home. A window test
// prepares the App, calls run_palette_command or apply_palette_outcome, and reads the effect back
// from its tabs, panes, window state and notice, or from the settings store. The store and the
// last-conversation cache outlive a single App, so the fixture resets both before a test runs.
TEST(PaletteOutcomes, EveryNumberHasItsCommandAndTitle) {
  const char* titles[] = {"Split Pane Right", "Split Pane Down", "Close Pane", "New Terminal Tab", "Next Tab",
                          "Previous Tab", "Toggle Tools Panel", "Global Search", "Toggle Vertical Tabs",
                          "Open Code Review", "Agent Runs Dashboard", "Attach Last Command Output",
                          "Continue Last Conversation", "Open Conversation", "New Agent Chat", "Create a Workflow",
                          "macOS permissions setup", "Export Conversation", "Continue on My Phone", "Connectors",
                          "Library", "Signed-Out Conversations"};
  // The number is at once the enum's value and the position in titles, so a command put in the
  // middle shifts those after it and the case tables below. The bound 22 is the length of titles,
  // and 22 itself must give no command.
  for (std::uint64_t n = 0; n < 22; ++n) {
    auto c = palette_command(n);
    ASSERT_TRUE(c) << n;
    EXPECT_EQ(static_cast<std::uint64_t>(*c), n);
    EXPECT_EQ(palette_command_title(*c), titles[n]);
  }
  EXPECT_FALSE(palette_command(22));
}

// The arguments are the current index and the tab count: with three tabs, next from 2 gives 0 and
// previous from 0 gives 2. A count of zero has no index to land on and gives nullopt.
TEST(PaletteOutcomes, TabsWrap) {
  EXPECT_EQ(next_tab_index(2, 3), 0u);
  EXPECT_EQ(next_tab_index(0, 3), 1u);
  EXPECT_EQ(previous_tab_index(0, 3), 2u);
  EXPECT_EQ(previous_tab_index(2, 3), 1u);
  EXPECT_EQ(next_tab_index(0, 0), std::nullopt);
  EXPECT_EQ(previous_tab_index(0, 0), std::nullopt);
}

// The first argument chooses the sentence. Without it the text invites the user to start a
// conversation and names that chord; with it the given note follows "Nothing to continue in this
// pane." and the starting chord is left out. Both forms end with the chord of the Tools panel.
TEST(PaletteOutcomes, NothingToContinue) {
  EXPECT_EQ(nothing_to_continue_text(std::nullopt, "Ctrl+\\", "Ctrl+Enter"),
            "No saved conversations yet \u2014 start one with Ctrl+Enter. Browse every saved conversation from the "
            "Tools panel (Ctrl+\\).");
  EXPECT_EQ(nothing_to_continue_text("3 conversations saved while signed out.", "Ctrl+\\", "Ctrl+Enter"),
            "Nothing to continue in this pane. 3 conversations saved while signed out. Browse every saved "
            "conversation from the Tools panel (Ctrl+\\).");
}


// What the window does with each numbered command and the other palette outcomes.
namespace fs = std::filesystem;

class PaletteOutcomesWindow : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    settings::testing::reset_settings_store();
    // Must come before a test makes its App, because several cases expect its first pane to be a
    // terminal: number 17 finds nothing to export there.
    settings::update_settings([](settings::DravSettings& s) { s.agent_first = false; });
    // ContinueLastConversation saves a last conversation. Without this reset its path could reach
    // a later test that expects an account with nothing saved.
    testing::reset_last_conversation_cache();
    settings::forget_conversation_folder_counts();
  }
  void TearDown() override { settings::testing::reset_settings_store(); }
  // Counts the panes of the active tab, so a command that opens a new tab does not raise it.
  static std::uint64_t panes(App& a) { return pane_count(a.active().root); }
};

// Numbers 4, 5, 6 and 12 are missing from the table because they have tests of their own below.
// SetUp runs once for the whole table: the cases get separate Apps but share the settings store
// and the home folder, so a check should not count on stored defaults that an earlier case may
// have changed.
TEST_F(PaletteOutcomesWindow, EveryCommandCarriesOutItsEffect) {
  struct Case {
    std::uint32_t number;
    // May be left empty, and the loop tests it before the call because calling an empty
    // std::function throws. The check has no such guard and must be given.
    std::function<void(App&)> setup;
    std::function<void(App&)> check;
  };
  const std::vector<Case> cases = {
      {0, {}, [](App& a) { EXPECT_EQ(panes(a), 2u); EXPECT_EQ(a.active().root.split()->axis, SplitAxis::Horizontal); }},
      {1, {}, [](App& a) { EXPECT_EQ(panes(a), 2u); EXPECT_EQ(a.active().root.split()->axis, SplitAxis::Vertical); }},
      {2, [](App& a) { split_focused_pane(a, false); }, [](App& a) { EXPECT_EQ(panes(a), 1u); }},
      {3, {}, [](App& a) {
         // An ASSERT inside a lambda leaves just that lambda, so the remaining cases still run. It
         // is needed here because the lines after it rely on the second tab.
         ASSERT_EQ(a.tabs.size(), 2u);
         EXPECT_EQ(a.active_tab, 1u);
         EXPECT_FALSE(focused_pane(a)->agent);
       }},
      {7, {}, [](App& a) {
         EXPECT_TRUE(a.window.tools_panel.open);
         EXPECT_EQ(a.window.tools_panel.tab, tools::ToolsTab::Search);
         EXPECT_TRUE(a.window.tools_panel.focus_request);
         // The open panel and its tab are written to the settings as well as to the window, so
         // both places are read.
         EXPECT_EQ(settings::settings_snapshot()->tools_view, "search");
         EXPECT_TRUE(settings::settings_snapshot()->tools_open);
       }},
      {8, [](App& a) {
         // A rename, a pane menu and a tab drag are all under way when the layout switches; the
         // check expects the command to end them.
         a.rename_editor.active = true;
         a.window.pane_menu = 0;
         a.window.tab_drag_active = true;
       },
       [](App& a) {
         // Compared with the default instead of a fixed true or false, so the case holds whichever
         // layout is the default.
         EXPECT_TRUE(a.tab_settings.use_vertical_tabs != TabSettings{}.use_vertical_tabs);
         EXPECT_FALSE(a.rename_editor.active);
         EXPECT_FALSE(a.window.pane_menu);
         EXPECT_FALSE(a.window.tab_drag_active);
         EXPECT_TRUE(fs::exists(settings::config_dir() / "tab_settings.json"));
       }},
      {9, [](App& a) { a.code_review = review::ReviewPanel::make("/r", false); }, [](App& a) { EXPECT_FALSE(a.code_review); }},
      {10, [](App& a) { a.window.runs_dashboard_query = "old"; },
       [](App& a) {
         EXPECT_TRUE(a.window.runs_dashboard_open);
         // The query "old" was set beforehand: opening the dashboard starts with an empty one.
         EXPECT_EQ(a.window.runs_dashboard_query, "");
       }},
      {10, [](App& a) { a.window.runs_dashboard_open = true; }, [](App& a) { EXPECT_FALSE(a.window.runs_dashboard_open); }},
      {11, [](App& a) {
         // The output carries terminal bold codes. The prompt must receive the command on its own
         // line and then the plain output, "ls\na.txt\n", with the codes removed and the last
         // newline kept.
         shell::CommandBlock b;
         b.command = "ls";
         b.output = "\x1b[1ma.txt\x1b[0m\n";
         b.state = shell::BlockState::Succeeded;
         focused_pane(a)->blocks.push_back(b);
       },
       [](App& a) { EXPECT_EQ(focused_pane(a)->prompt_text, "ls\na.txt\n"); }},
      {13, [](App& a) { a.window.switcher.selected = 4; },
       [](App& a) {
         EXPECT_TRUE(a.window.switcher.open);
         // The selection was 4 before the command; opening goes back to the first row.
         EXPECT_EQ(a.window.switcher.selected, 0u);
         EXPECT_TRUE(a.window.switcher.focus_request);
       }},
      // Already open: left as it is.
      {13, [](App& a) { a.window.switcher.open = true; a.window.switcher.selected = 4; },
       [](App& a) { EXPECT_EQ(a.window.switcher.selected, 4u); EXPECT_FALSE(a.window.switcher.focus_request); }},
      {14, {}, [](App& a) {
         ASSERT_EQ(a.tabs.size(), 2u);
         EXPECT_EQ(a.active_tab, 1u);
         EXPECT_TRUE(focused_pane(a)->agent);
       }},
      {15, {}, [](App& a) {
         EXPECT_TRUE(a.window.tools_panel.open);
         EXPECT_EQ(a.window.tools_panel.tab, tools::ToolsTab::Drive);
         // A new workflow with no file yet waits in the Drive editor.
         ASSERT_TRUE(a.window.tools_panel.drive.editor);
         // The editor's content is a variant, and get_if gives null when it holds another kind,
         // hence the ASSERT before the pointer is used.
         const auto* w = std::get_if<tools::WorkflowContent>(&a.window.tools_panel.drive.editor->content());
         ASSERT_TRUE(w);
         EXPECT_FALSE(w->path);
         EXPECT_EQ(w->workflow, agent::Workflow{});
       }},
      {16, {}, [](App& a) { EXPECT_TRUE(a.permissions_setup_open); }},
      // The focused pane is asked for: a terminal pane has no conversation to send.
      {17, {}, [](App& a) { EXPECT_EQ(a.window_notice.text(), kNothingToExport); }},
      {18, {}, [](App& a) {
         EXPECT_FALSE(a.window.handoff_dialog_open);
         // Some notice must appear, but not the one for a vanished pane, since the focused pane
         // still exists.
         EXPECT_NE(a.window_notice.text(), kHandoffPaneGone);
         EXPECT_TRUE(a.window_notice.text());
       }},
      {19, {}, [](App& a) {
         // The window keeps the page as a number and the settings view keeps it as an enum; 5 and
         // Connectors must stay in step.
         EXPECT_EQ(a.window.settings_page, std::optional<std::uint32_t>(5));
         ASSERT_TRUE(a.settings_view);
         EXPECT_EQ(a.settings_view->page, SettingsPage::Connectors);
       }},
      {20, {}, [](App& a) { EXPECT_EQ(a.window.settings_page, std::optional<std::uint32_t>(6)); }},
      {21, {}, [](App& a) {
         EXPECT_EQ(a.window_notice.text(), "Sign in first \u2014 signed-out conversations are already your active history.");
       }},
      {22, {}, [](App& a) {
         // 22 is one past the last command: no tab, pane or notice may result.
         EXPECT_EQ(a.tabs.size(), 1u);
         EXPECT_EQ(panes(a), 1u);
         EXPECT_FALSE(a.window_notice.text());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    // A new App for each case keeps a split, an open panel or a notice from leaking into the next
    // check.
    App app = App::make();
    if (c.setup) c.setup(app);
    run_palette_command(app, c.number);
    c.check(app);
  }
}

TEST_F(PaletteOutcomesWindow, NextAndPreviousTabWrapByIndex) {
  struct Case {
    std::uint32_t number;
    std::uint64_t from, to;
  };
  // Read as number, start, end. Next from 0 lands on 1, the hidden tab, where a step that skipped
  // hidden tabs would give 2.
  for (const Case& c : {Case{4, 2, 0}, Case{4, 0, 1}, Case{5, 0, 2}, Case{5, 1, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.number << " from " << c.from);
    App app = drav::test::window_of(3, 1);
    app.tabs[1].hidden = true;  // a worker tab still counts: the palette steps by index
    app.active_tab = c.from;
    run_palette_command(app, c.number);
    EXPECT_EQ(app.active_tab, c.to);
  }
  App empty = App::make();
  // With no tabs there is no index to step to, so both commands must leave active_tab at 0.
  empty.tabs.clear();
  run_palette_command(empty, 4);
  run_palette_command(empty, 5);
  EXPECT_EQ(empty.active_tab, 0u);
}

TEST_F(PaletteOutcomesWindow, ToolsPanelToggleIsStoredAndReopensOnConversations) {
  App app = App::make();
  app.window.tools_panel.open = true;
  app.window.tools_panel.tab = tools::ToolsTab::Memory;
  // Closing stores the tab that was showing, "memory", together with the closed state.
  run_palette_command(app, 6);
  EXPECT_FALSE(app.window.tools_panel.open);
  EXPECT_FALSE(settings::settings_snapshot()->tools_open);
  EXPECT_EQ(settings::settings_snapshot()->tools_view, "memory");
  // Reopening does not return to Memory: the panel shows Conversations, and the stored view
  // changes with it.
  run_palette_command(app, 6);
  EXPECT_TRUE(app.window.tools_panel.open);
  EXPECT_EQ(app.window.tools_panel.tab, tools::ToolsTab::Conversations);
  EXPECT_EQ(settings::settings_snapshot()->tools_view, "conversations");
}

TEST_F(PaletteOutcomesWindow, ContinueLastConversation) {
  // A fresh installation has nothing to continue.
  App fresh = App::make();
  run_palette_command(fresh, 12);
  ASSERT_TRUE(fresh.window_notice.text());
  EXPECT_EQ(*fresh.window_notice.text(),
            "No saved conversations yet \u2014 start one with Ctrl+Enter. Browse every saved conversation from the "
            "Tools panel (Ctrl+\\).");
  // The account's last conversation opens in the pane.
  const fs::path file = home() / "conv" / "last.json";
  fs::create_directories(file.parent_path());
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // path is saved and read.
  std::ofstream(file) << R"({"title":"Last one","created_epoch":1,"items":[]})";
  save_last_conversation(file);
  App app = App::make();
  run_palette_command(app, 12);
  ASSERT_TRUE(focused_pane(app)->agent);
  EXPECT_EQ(focused_pane(app)->agent->conversation_file, file);
  // Once the conversation is open, the pane itself names that file as its target to continue.
  EXPECT_EQ(continue_target_of_pane(focused_pane(app)), file);
}

TEST_F(PaletteOutcomesWindow, FileOpensInTheReviewPanelAtTheRepositoryTop) {
  const fs::path repo = home() / "repo";
  fs::create_directories(repo / "sub");
  // Runs the real git command, so the test needs git on the PATH.
  ASSERT_EQ(std::system(("git init -q '" + repo.string() + "'").c_str()), 0);
  App app = App::make();
  // The picked path is resolved against the pane's folder, so "a.txt" means repo/sub/a.txt
  // although the panel is rooted at repo.
  focused_pane(app)->cwd = repo / "sub";
  test::write_file(repo / "sub" / "a.txt", "a\n");
  test::write_file(home() / "b" / "c.txt", "c\n");
  test::write_file(home() / "d.txt", "d\n");
  apply_palette_outcome(app, PaletteFilePick{"a.txt"});
  ASSERT_TRUE(app.code_review);
  ASSERT_TRUE(test::take_editor_load(*app.code_review));
  // Both sides are resolved first because the temporary folder may be reached through a symbolic
  // link, and then two spellings name one place.
  EXPECT_EQ(fs::weakly_canonical(app.code_review->root), fs::weakly_canonical(repo));
  ASSERT_TRUE(app.code_review->editor);
  EXPECT_EQ(app.code_review->editor->path, repo / "sub" / "a.txt");
  // Outside a repository the panel is rooted at the folder itself; an open panel is reused.
  App plain = App::make();
  focused_pane(plain)->cwd = home();
  apply_palette_outcome(plain, PaletteFilePick{"b/c.txt"});
  ASSERT_TRUE(plain.code_review);
  // The root is the pane's folder, not home()/b where the picked file lies.
  EXPECT_EQ(plain.code_review->root, home());
  apply_palette_outcome(plain, PaletteFilePick{"d.txt"});
  ASSERT_TRUE(test::take_editor_load(*plain.code_review));
  EXPECT_EQ(plain.code_review->root, home());
  ASSERT_TRUE(plain.code_review->editor);
  EXPECT_EQ(plain.code_review->editor->path, home() / "d.txt");
}

TEST_F(PaletteOutcomesWindow, OtherOutcomes) {
  App app = App::make();
  const fs::path file = home() / "conv" / "c.json";
  fs::create_directories(file.parent_path());
  std::ofstream(file) << R"({"title":"Chosen","created_epoch":1,"items":[]})";
  apply_palette_outcome(app, PaletteConversationPick{"c", file});
  ASSERT_TRUE(focused_pane(app)->agent);
  EXPECT_EQ(focused_pane(app)->agent->conversation_file, file);

  // No such file exists here. The pick still opens the Drive tab and keeps the path.
  apply_palette_outcome(app, PaletteDrivePick{"/d/Personal/x.workflow.json", agent::DriveKind::Workflow});
  EXPECT_TRUE(app.window.tools_panel.open);
  EXPECT_EQ(app.window.tools_panel.tab, tools::ToolsTab::Drive);
  EXPECT_EQ(app.window.tools_panel.drive_path, "/d/Personal/x.workflow.json");

  App none = App::make();
  none.tabs.clear();
  apply_palette_outcome(none, PaletteSlashPick{"review"});
  EXPECT_EQ(none.window_notice.text(), "Open a pane to run /review.");
  // An empty outcome does nothing, so the notice from the slash pick before it is still there.
  apply_palette_outcome(none, PaletteOutcome{});
  EXPECT_EQ(none.window_notice.text(), "Open a pane to run /review.");
}

}  // namespace
}  // namespace drav::app
