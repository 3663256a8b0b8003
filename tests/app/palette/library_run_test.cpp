// Text put into the focused pane for the palette: Drive objects, their inputs form, and library
// prompts run as slash commands.
#include "app/services/library_run.h"

#include <imgui.h>

#include <fstream>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/window/frame_loop.h"
#include "drive/block_workflow.h"
#include "palette/palette_outcomes.h"
#include "settings/settings_store.h"
#include "support/app_window.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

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
  EXPECT_FALSE(app_.window.prompt_inputs);
}

TEST_F(PromptRun, ADriveTextWithoutInputsIsPastedIntoTheFocusedPane) {
  Pane* p = active_pane(app_);
  ASSERT_NE(p, nullptr);
  run_drive_object(app_, "Deploy", "make deploy");
  EXPECT_EQ(p->prompt_text, "make deploy");
  EXPECT_TRUE(p->focus_prompt_request);
  EXPECT_FALSE(app_.window.prompt_inputs);
}

TEST_F(PromptRun, InputsOpenTheFormAimedAtTheFocusedPane) {
  Pane* p = active_pane(app_);
  ASSERT_NE(p, nullptr);
  run_drive_object(app_, "Greet", "echo {{x}} and {{ who }} and {{x}}");
  ASSERT_TRUE(app_.window.prompt_inputs);
  const PromptInputsForm& f = *app_.window.prompt_inputs;
  EXPECT_EQ(f.pane, p->id);
  EXPECT_EQ(f.names, (std::vector<std::string>{"x", "who"}));
  EXPECT_TRUE(p->prompt_text.empty());
  // A second object replaces the form.
  run_drive_object(app_, "Other", "ls {{dir}}");
  EXPECT_EQ(app_.window.prompt_inputs->names, std::vector<std::string>{"dir"});
  PromptInputsForm filled = *app_.window.prompt_inputs;
  filled.values = {"/tmp"};
  EXPECT_EQ(filled_prompt_text(filled), "ls /tmp");
}

TEST_F(PromptRun, TheFormsRunPastesTheFilledTextIntoItsPane) {
  drav::test::UiHarness h;
  Pane* p = active_pane(app_);
  ASSERT_NE(p, nullptr);
  run_drive_object(app_, "Greet", "echo {{who}}!");
  h.run_bare(2, [&] { show_prompt_inputs(app_, false); });
  h.type_text("world");
  h.run_bare(2, [&] { show_prompt_inputs(app_, false); });
  h.chord(ImGuiKey_Enter);
  for (int i = 0; i < 4 && app_.window.prompt_inputs; ++i) h.run_bare(1, [&] { show_prompt_inputs(app_, false); });
  EXPECT_FALSE(app_.window.prompt_inputs);
  EXPECT_EQ(p->prompt_text, "echo world!");
  // Escape drops a form and pastes nothing.
  p->prompt_text.clear();
  run_drive_object(app_, "Greet", "echo {{who}}!");
  h.run_bare(1, [&] { show_prompt_inputs(app_, true); });
  EXPECT_FALSE(app_.window.prompt_inputs);
  EXPECT_TRUE(p->prompt_text.empty());
}

TEST_F(PromptRun, AWorkflowFileGivesItsNameAndCommand) {
  const fs::path dir = drive::drive_root() / "Personal" / "ops";
  fs::create_directories(dir);
  std::ofstream(dir / "deploy.workflow.json") << drive::workflow_json("Deploy it", "", "make deploy ENV={{env}}");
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
  apply_palette_outcome(app_, PaletteDrivePick{dir / "deploy.workflow.json"});
  EXPECT_TRUE(app_.window.tools_panel.open);
  ASSERT_TRUE(app_.window.prompt_inputs);
  EXPECT_EQ(app_.window.prompt_inputs->names, std::vector<std::string>{"env"});
}

}  // namespace
}  // namespace drav::app
