/*
 * Sends the actions of the panels to an App and checks the state they leave behind: the export
 * window, names, variables, prompt text, new panes and tabs, and the review editor. The first
 * fixture applies actions directly. The second builds on it and draws the central regions in a
 * headless frame while it plays mouse and keyboard input, because drops and the sidebar's rename
 * are carried out while drawing.
 */
#include "app/chrome/central_actions.h"

#include <imgui.h>

#include <gtest/gtest.h>

#include "app/chrome/central_area.h"
#include "app/tabs/tab_ops.h"
#include "app/services/text_into_panes.h"
#include "app/window/window_cursor.h"
#include "pane/prompt/conversation_picker.h"
#include "support/review_editor_open.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;
namespace pa = tools::panel_action;

// Gives each test a fresh App and a temporary home folder. Tests that need several starting states
// replace the App themselves.
class CentralActions : public test::TempHomeTest {
 protected:
  App app = App::make();

  // A second pane beside the first in the active tab; answers its id.
  std::uint64_t split() {
    split_focused_pane(app, false);
    // Relies on the split moving the focus to the new pane; the focused id is then the new pane's.
    return app.active().focused;
  }
  // Answers nullopt both for a pane that is not in the active tab and for one without a toast.
  std::optional<std::string> notice_of(std::uint64_t id) {
    const Pane* p = find_pane(app.active().root, id);
    if (!p || !p->toast) return std::nullopt;
    return p->toast->text;
  }
};

// A right-click on a Conversations row opens the export window under the row's title.
TEST_F(CentralActions, TheExportOfAListedConversationIsTitledWithItsTitle) {
  pane::ConversationListEntry listed;
  listed.id = "1798829572-Second-conversation-hello";
  // The title differs from the file's stem, so the first case proves that it came from the row and
  // not from the path.
  listed.title = "Second conversation";
  listed.file = "/acc/1798829572-Second-conversation-hello.json";
  pane::set_conversation_list_snapshot({listed});
  struct Case {
    fs::path id;
    std::string title;
  };
  const Case cases[] = {
      {"/acc/1798829572-Second-conversation-hello.json", "Second conversation"},
      {"/acc/1798829000-unlisted.json", "1798829000-unlisted"},  // not listed: the file's stem
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id.string());
    apply_panel_action(app, pa::ExportConversation{c.id});
    ASSERT_TRUE(app.sessions.export_dialog);
    EXPECT_EQ(app.sessions.export_dialog->title, c.title);
    EXPECT_EQ(app.sessions.export_dialog->path, c.id);
  }
  // The list is set without an App and so outlives this one; it is emptied to keep the row out of
  // later tests.
  pane::set_conversation_list_snapshot({});
}

TEST_F(CentralActions, CommittedNamesAreTrimmedAndGoToTheTabOrThePane) {
  struct Case {
    bool two_panes;
    const char* typed;
    std::optional<std::string> tab_title, pane_name;
  };
  // With one pane the typed name becomes the tab's title; with two it names the pane and the title
  // stays "Old". In both cases a name that is empty after trimming clears the old one.
  const Case cases[] = {
      {false, "  Build  ", "Build", std::nullopt},
      {false, " \t ", std::nullopt, std::nullopt},  // only spaces clears the title
      {true, " Left ", "Old", "Left"},
      {true, "", "Old", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    app = App::make();
    app.active().title = "Old";
    const std::uint64_t id = c.two_panes ? split() : app.active().focused;
    // An earlier name makes the last case meaningful: without it, a pane whose name was never
    // cleared would look the same as one that was.
    if (Pane* p = find_pane(app.active().root, id)) p->name = "Earlier";
    app.rename_editor = RenameEditor{true, id, c.typed, false};
    commit_rename(app);
    EXPECT_FALSE(app.rename_editor.active);
    EXPECT_TRUE(app.rename_editor.text.empty());
    EXPECT_EQ(app.active().title, c.tab_title);
    if (c.two_panes) {
      EXPECT_EQ(find_pane(app.active().root, id)->name, c.pane_name);
    }
  }
  // A pane no tab holds changes nothing, and the edit ends all the same.
  app = App::make();
  app.active().title = "Kept";
  app.rename_editor = RenameEditor{true, 999, "New", false};
  commit_rename(app);
  EXPECT_FALSE(app.rename_editor.active);
  EXPECT_EQ(app.active().title, std::optional<std::string>("Kept"));
}

TEST_F(CentralActions, LoadEnvVarsCountsWhatItLoaded) {
  const std::uint64_t id = app.active().focused;
  apply_panel_action(app, pa::LoadEnvIntoPane{{{"A", "1"}}});
  EXPECT_EQ(notice_of(id), std::optional<std::string>("1 variable loaded into session"));
  // The notice counts the variables in this action, not the new ones: A was loaded before and is
  // still one of the three.
  apply_panel_action(app, pa::LoadEnvIntoPane{{{"A", "2"}, {"B", "x y"}, {"C", ""}}});
  EXPECT_EQ(notice_of(id), std::optional<std::string>("3 variables loaded into session"));
  // A appears once, with its newer value, and C is kept although its value is empty.
  const auto& vars = find_pane(app.active().root, id)->exported_vars;
  EXPECT_EQ(vars, (std::vector<std::pair<std::string, std::string>>{{"A", "2"}, {"B", "x y"}, {"C", ""}}));
  // No focused pane: the list is dropped.
  app.active().focused = 12345;
  // The pane still exists, but the focus names an id that no pane has, so D must not reach it and
  // the three variables stay.
  apply_panel_action(app, pa::LoadEnvIntoPane{{{"D", "4"}}});
  EXPECT_EQ(find_pane(app.active().root, id)->exported_vars.size(), 3u);
}

TEST_F(CentralActions, ToolsActionsReachTheirTargets) {
  apply_panel_action(app, pa::ShowNotice{"Copied"});
  EXPECT_EQ(app.window_notice.text(), std::optional<std::string>("Copied"));

  const std::uint64_t first = app.active().focused;
  apply_panel_action(app, pa::PasteIntoPane{"ls {dir}"});
  // The braces arrive as typed; nothing is filled in on the way to the prompt.
  EXPECT_EQ(find_pane(app.active().root, first)->prompt_text, "ls {dir}");

  const fs::path folder = home() / "work";
  // The folder does not exist on disk yet. Both folder actions only have to set the new pane's
  // working directory and move the focus there.
  apply_panel_action(app, pa::OpenFolderInNewPane{folder});
  EXPECT_EQ(pane_count(app.active().root), 2u);
  EXPECT_NE(app.active().focused, first);
  EXPECT_EQ(focused_pane(app)->cwd, folder);

  apply_panel_action(app, pa::OpenFolderInNewTab{folder / "sub"});
  EXPECT_EQ(app.tabs.size(), 2u);
  EXPECT_EQ(app.active_tab, 1u);
  EXPECT_EQ(focused_pane(app)->cwd, folder / "sub");

  // A file outside any repository: the panel is rooted at its folder and stays docked.
  fs::create_directories(folder);
  test::write_file(folder / "a.txt", "alpha\n");
  test::write_file(folder / "b.txt", "beta\n");
  apply_panel_action(app, pa::OpenFileInEditor{folder / "a.txt", 42});
  ASSERT_TRUE(app.code_review);
  // The file's load has to be taken in before the editor's path and text can be checked.
  ASSERT_TRUE(test::take_editor_load(*app.code_review));
  EXPECT_EQ(app.code_review->root, folder);
  EXPECT_FALSE(app.code_review->is_repo);
  ASSERT_TRUE(app.code_review->editor);
  EXPECT_EQ(app.code_review->editor->path, folder / "a.txt");
  EXPECT_EQ(app.code_review->editor->text, "alpha\n");
  EXPECT_EQ(app.code_review->editor->goto_line, 42u);
  EXPECT_EQ(central_inputs(app).review, ReviewPlacement::docked);
  // A popped-out editor fills the area until a file is opened from here again.
  app.code_review->editor_focused = true;
  EXPECT_EQ(central_inputs(app).review, ReviewPlacement::fills_area);
  // Opening a second file docks the panel again and keeps its root, so the relative path is just
  // the file name.
  apply_panel_action(app, pa::OpenFileInEditor{folder / "b.txt", 1});
  ASSERT_TRUE(test::take_editor_load(*app.code_review));
  EXPECT_FALSE(app.code_review->editor_focused);
  EXPECT_EQ(app.code_review->editor->rel_path, "b.txt");
  EXPECT_EQ(app.code_review->root, folder);
}

TEST_F(CentralActions, NothingToOpenNamesTheWorkerInQuotes) {
  EXPECT_EQ(nothing_to_open_notice("scout"),
            "\u201cscout\u201d ran in a previous session and its conversation was never saved \u2014 there is nothing "
            "left to open.");
}

// The central panel drawn in a headless frame, as the frame loop draws it.
class CentralActionsFrame : public CentralActions {
 protected:
  test::UiHarness ui{test::HarnessOptions{.width = 1000, .height = 680}};
  CentralRegionAnswers answers;
  bool grabbing = false;
  void frames(int n) {
    ui.run(n, [&] {
      draw_central_regions(app, ui::Rect{{0, 35}, {1000, 680}}, answers);
      // The flag stays set once any frame has asked for the grabbing cursor, so a test can check
      // it after the last frame.
      grabbing = grabbing || grabbing_cursor_requested();
    });
  }
};

TEST_F(CentralActionsFrame, TheReviewEditorsFileDroppedOnAPaneGoesThereAsItsPath) {
  test::write_file(home() / "src" / "main.cpp", "int main() {}\n");
  Pane& pane = *focused_pane(app);
  pane.rect = pane::Rect{0, 35, 500, 680};
  app.code_review = review::ReviewPanel::make(home(), false);
  ASSERT_TRUE(drav::test::open_in_editor_now(*app.code_review, home() / "src" / "main.cpp", 3));
  // An editor without focus keeps the panel docked on the right, with the pane visible beside it
  // as a drop target. It also lets the second drop show that the focus changes.
  app.code_review->editor_focused = false;
  // The drag is set up directly, with a path relative to the panel's root, instead of being
  // started from a row.
  app.code_review->dragged_path = "src/main.cpp";
  ui.move_mouse(900, 300);  // inside the docked panel (right half)
  ui.mouse_button(0, true);
  frames(3);
  EXPECT_TRUE(grabbing);
  ui.mouse_button(0, false);
  frames(2);
  // Released inside: only the drag ends.
  EXPECT_FALSE(app.code_review->dragged_path);
  EXPECT_FALSE(app.code_review->editor_focused);
  EXPECT_EQ(pane.prompt_text.find("main.cpp"), std::string::npos) << pane.prompt_text;

  app.code_review->dragged_path = "src/main.cpp";
  ui.mouse_button(0, true);
  ui.move_mouse(200, 300);
  // Frames are drawn while the button is still down, so the drag is seen over the pane before the
  // release ends it.
  frames(3);
  ui.mouse_button(0, false);
  frames(2);
  // Over the pane: the path relative to the panel's root goes to it, and the editor takes the focus.
  EXPECT_FALSE(app.code_review->dragged_path);
  EXPECT_TRUE(app.code_review->editor_focused);
  EXPECT_EQ(app.tabs.size(), 1u);
  // Only the presence of the path is checked, which leaves open what the prompt puts around it.
  EXPECT_NE(pane.prompt_text.find("src/main.cpp"), std::string::npos) << pane.prompt_text;
}

TEST_F(CentralActionsFrame, AnExplorerFileDroppedOnTheReviewPanelOpensInItsEditor) {
  test::write_file(home() / "notes.md", "# notes\n");
  Pane& pane = *focused_pane(app);
  pane.rect = pane::Rect{0, 35, 500, 680};
  app.code_review = review::ReviewPanel::make(home(), false);
  app.code_review->editor_focused = false;
  // The folder goes first, while no editor exists yet. In the other order the file's editor would
  // still be open when the folder is checked.
  for (const fs::path& dropped : {home(), home() / "notes.md"}) {
    app.window.tools_panel.dragged_file = tools::ToolsPanel::DraggedFile{dropped, dropped.string()};
    ui.move_mouse(200, 300);
    ui.mouse_button(0, true);
    ui.move_mouse(900, 300);  // over the docked panel
    frames(3);
    ui.mouse_button(0, false);
    frames(2);
    // This holds for the folder too, so a true answer alone does not mean that a file was opened.
    ASSERT_TRUE(test::take_editor_load(*app.code_review));
    EXPECT_FALSE(app.window.tools_panel.dragged_file);
    // A folder opens nothing.
    if (dropped == home()) {
      EXPECT_FALSE(app.code_review->editor);
    }
  }
  // The file is in the editor, and no pane got text.
  ASSERT_TRUE(app.code_review->editor);
  EXPECT_EQ(app.code_review->editor->path, home() / "notes.md");
  EXPECT_EQ(app.code_review->editor->text, "# notes\n");
  EXPECT_TRUE(pane.prompt_text.empty()) << pane.prompt_text;
}

TEST_F(CentralActionsFrame, AFileDraggedOutOfTheToolsPanelLandsInThePaneUnderThePointer) {
  Pane& pane = *focused_pane(app);
  pane.rect = pane::Rect{400, 35, 1000, 680};
  app.window.tools_panel.dragged_file = tools::ToolsPanel::DraggedFile{"/w/notes.md", "/w/notes.md"};
  ui.move_mouse(100, 300);
  // The press is left of the pane, which starts at 400, and the release at 600 is inside it. The
  // drop therefore follows the pointer's last position.
  ui.mouse_button(0, true);
  ui.move_mouse(600, 300);
  frames(4);
  EXPECT_TRUE(grabbing);
  // The dragged file must survive all the frames with the button held; only the release may clear
  // it.
  EXPECT_TRUE(app.window.tools_panel.dragged_file);
  ui.mouse_button(0, false);
  frames(2);
  EXPECT_FALSE(app.window.tools_panel.dragged_file);
  EXPECT_NE(pane.prompt_text.find("/w/notes.md"), std::string::npos) << pane.prompt_text;
}

TEST_F(CentralActionsFrame, TheSidebarStartsARenameWithTheCurrentName) {
  // Vertical tabs bring up the sidebar, whose field edits the name. The tab has one pane, so the
  // rename starts from the tab's title.
  app.tab_settings.use_vertical_tabs = true;
  app.active().title = "Builds";
  begin_rename_pane(app, app.active().focused);
  EXPECT_EQ(app.rename_editor.text, "Builds");
  frames(3);
  // Enter commits what was typed through the sidebar's out-flag.
  ui.chord(ImGuiMod_Ctrl | ImGuiKey_A);
  // The spaces around the name show that a commit from the sidebar trims it as a direct one does.
  ui.type_text("  Releases ");
  ui.chord(ImGuiKey_Enter);
  frames(6);
  EXPECT_FALSE(app.rename_editor.active);
  EXPECT_EQ(app.active().title, std::optional<std::string>("Releases"));
}

}  // namespace
}  // namespace drav::app
