// Text put into the focused pane for the palette: Drive objects, their inputs form, and library
// prompts run as slash commands.
#include "app/services/library_run.h"

#include <fstream>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/window/frame_loop.h"
#include "agent/drive/drive_records.h"
#include "agent/agent_session.h"
#include "library/prompt.h"
#include "settings/data_dirs.h"
#include "tools/drive_editor.h"
#include "tools/mod.h"
#include "app/tabs/new_session_menu.h"
#include "palette/command_palette.h"
#include "palette/palette_outcomes.h"
#include "settings/settings_store.h"
#include "support/app_window.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {
namespace fs = std::filesystem;

class PromptRun : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    settings::testing::reset_settings_store();
    // Terminal panes: the text lands in the shell's prompt.
    settings::update_settings([](settings::DravSettings& s) { s.agent_first = false; });
    app_ = drav::test::window_of(2, 2);
  }
  void TearDown() override { settings::testing::reset_settings_store(); }
  // What Return does on the first row the palette lists for the query, the palette freshly
  // opened so its Drive listing is read as the user sees it.
  PaletteOutcome pick_first_row(std::string_view query) {
    open_command_palette(app_, std::nullopt);
    app_.palette.query = std::string(query);
    const std::vector<PaletteRow> rows = palette_rows(app_.palette);
    if (rows.empty()) return {};
    return palette_row_outcome(app_.palette, rows[0]);
  }
  App app_ = App::make();
};

TEST_F(PromptRun, ALibraryPromptWithoutAPaneOnlySetsTheNotice) {
  app_.tabs[0].focused = 999;  // closed meanwhile
  run_library_prompt(app_, "review");
  EXPECT_EQ(app_.window_notice.text(), std::optional<std::string>("Open a pane to run /review."));
  for (const Tab& t : app_.tabs)
    for (std::uint64_t id : {1u, 2u, 3u, 4u})
      if (const Pane* p = find_pane(t.root, id)) {
        EXPECT_FALSE(p->agent) << id;
      }
  EXPECT_FALSE(app_.tab_config_launcher);
}

// Run from the palette in a pane that shows a conversation: the prompt is filled off the frame,
// without extra text, from a library the frame never scanned.
TEST_F(PromptRun, ALibraryPromptInAnAgentPaneIsFilledByTheWorker) {
  Pane* p = active_pane(app_);
  ASSERT_NE(p, nullptr);
  p->cwd = home();
  p->agent = agent::AgentSession::make(home(), std::nullopt, p->id);
  struct Case {
    const char* name;
    std::string starts;
  };
  for (const Case& c : {Case{"make-a-readme", "Write a README for this project based on what the code actually does."},
                        Case{"gone-prompt", "\xE2\x80\x9C/gone-prompt\xE2\x80\x9D is no longer an enabled prompt"}}) {
    run_library_prompt(app_, c.name);
    ASSERT_TRUE(p->agent->prompt_load) << c.name;
    EXPECT_EQ(p->agent->prompt_load->name, c.name);
    EXPECT_EQ(p->agent->prompt_load->folder, home());
    auto got = p->agent->prompt_load->rx.recv_timeout(std::chrono::seconds(60));
    ASSERT_TRUE(got) << c.name;
    std::string text;
    if (const auto* r = std::get_if<library::slash_prompt::Ready>(&*got)) text = r->text;
    if (const auto* f = std::get_if<library::slash_prompt::Failed>(&*got)) text = f->message;
    EXPECT_TRUE(text.starts_with(c.starts)) << text;
    EXPECT_FALSE(text.ends_with("\n")) << text;  // no extra text after it
    p->agent->prompt_load.reset();
  }
  EXPECT_FALSE(app_.window_notice.text());
  EXPECT_TRUE(p->agent->items.empty());
}

TEST_F(PromptRun, ADriveTextWithoutInputsIsPastedIntoTheFocusedPane) {
  Pane* p = active_pane(app_);
  ASSERT_NE(p, nullptr);
  run_drive_object(app_, "Deploy", "make deploy");
  EXPECT_EQ(p->prompt_text, "make deploy");
  EXPECT_TRUE(p->focus_prompt_request);
  EXPECT_FALSE(app_.tab_config_launcher);
}

TEST_F(PromptRun, InputsOpenTheFormAimedAtTheFocusedPaneWhichPastesTheFilledText) {
  Pane* p = active_pane(app_);
  ASSERT_NE(p, nullptr);
  run_drive_object(app_, "Greet", "echo {{x}} and {{ who }} and {{x}}");
  ASSERT_TRUE(app_.tab_config_launcher);
  const TabConfigLauncher& f = *app_.tab_config_launcher;
  EXPECT_EQ(f.mode, LauncherMode::InsertPrompt);
  EXPECT_EQ(f.prompt_pane_id, p->id);
  EXPECT_EQ(f.source.name, "Greet");
  ASSERT_EQ(f.rows.size(), 2u);
  EXPECT_EQ(f.rows[0].name, "x");
  EXPECT_EQ(f.rows[1].name, "who");
  EXPECT_TRUE(p->prompt_text.empty());
  // A second object replaces the form; its confirmation pastes the filled text.
  run_drive_object(app_, "Other", "ls {{dir}}");
  ASSERT_EQ(app_.tab_config_launcher->rows.size(), 1u);
  apply_launcher_outcome(app_, LauncherOutcome{true, {{"dir", "/tmp"}}});
  EXPECT_FALSE(app_.tab_config_launcher);
  EXPECT_EQ(p->prompt_text, "ls /tmp");
}

TEST_F(PromptRun, TheFormOfAnUntitledPromptIsTitledPrompt) {
  run_drive_object(app_, "  ", "grep {{ word }} .");
  ASSERT_TRUE(app_.tab_config_launcher);
  EXPECT_EQ(app_.tab_config_launcher->source.name, "Prompt");
  ASSERT_EQ(app_.tab_config_launcher->rows.size(), 1u);
  EXPECT_EQ(app_.tab_config_launcher->rows[0].name, "word");
  // Braces that hold no placeholder name open no form: the text is pasted as it is.
  app_.tab_config_launcher.reset();
  run_drive_object(app_, "Odd", "echo {{two words}}");
  EXPECT_FALSE(app_.tab_config_launcher);
  EXPECT_EQ(active_pane(app_)->prompt_text, "echo {{two words}}");
}

TEST_F(PromptRun, AWorkflowFileGivesItsNameAndCommand) {
  const fs::path dir = (settings::user_data_root() / "drive") / "Personal" / "ops";
  fs::create_directories(dir);
  ASSERT_TRUE(agent::write_workflow(dir / "deploy.workflow.json", agent::Workflow{"Deploy it", "", "make deploy ENV={{env}}"}));
  std::ofstream(dir / "notes.rules.md") << "be nice";
  std::ofstream(dir / "broken.workflow.json") << "{\"name\": 3";
  const auto got = load_drive_workflow(dir / "deploy.workflow.json");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->title, "Deploy it");
  EXPECT_EQ(got->text, "make deploy ENV={{env}}");
  EXPECT_FALSE(load_drive_workflow(dir / "notes.rules.md"));
  EXPECT_FALSE(load_drive_workflow(dir / "broken.workflow.json"));
  EXPECT_FALSE(load_drive_workflow(dir / "missing.workflow.json"));
  // Picked in the palette, it opens the Drive and asks for its input.
  const PaletteOutcome picked = pick_first_row("deploy");
  ASSERT_TRUE(std::holds_alternative<PaletteDrivePick>(picked));
  EXPECT_EQ(std::get<PaletteDrivePick>(picked).path, dir / "deploy.workflow.json");
  apply_palette_outcome(app_, picked);
  EXPECT_TRUE(app_.window.tools_panel.open);
  ASSERT_TRUE(app_.tab_config_launcher);
  ASSERT_EQ(app_.tab_config_launcher->rows.size(), 1u);
  EXPECT_EQ(app_.tab_config_launcher->rows[0].name, "env");
}

TEST_F(PromptRun, ADrivePromptPickedInThePaletteRunsAndANotebookOpensInTheEditor) {
  const fs::path dir = (settings::user_data_root() / "drive") / "Personal";
  fs::create_directories(dir);
  library::PromptObj prompt;
  prompt.title = "Greet";
  prompt.body = "Say hi to {{who}}";
  std::ofstream(dir / "greet.prompt.json") << prompt.serialize();
  // The row's kind, found when the palette listed the Drive, goes with the pick to the opener.
  const PaletteOutcome picked = pick_first_row("greet");
  ASSERT_TRUE(std::holds_alternative<PaletteDrivePick>(picked));
  EXPECT_EQ(std::get<PaletteDrivePick>(picked).kind, agent::DriveKind::Prompt);
  apply_palette_outcome(app_, picked);
  EXPECT_TRUE(app_.window.tools_panel.open);
  EXPECT_EQ(app_.window.tools_panel.tab, tools::ToolsTab::Drive);
  ASSERT_TRUE(app_.tab_config_launcher);
  EXPECT_EQ(app_.tab_config_launcher->source.name, "Greet");
  ASSERT_EQ(app_.tab_config_launcher->rows.size(), 1u);
  EXPECT_EQ(app_.tab_config_launcher->rows[0].name, "who");
  // A prompt is not opened in the editor; a notebook is.
  EXPECT_FALSE(app_.window.tools_panel.drive.editor && app_.window.tools_panel.drive.editor->is_open());
  std::ofstream(dir / "quokka.notebook.md") << "# hi";
  apply_palette_outcome(app_, pick_first_row("quokka"));
  ASSERT_TRUE(app_.window.tools_panel.drive.editor);
  const auto* m = std::get_if<tools::MarkdownContent>(&app_.window.tools_panel.drive.editor->content());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->text, "# hi");
}

}  // namespace
}  // namespace drav::app
