#include "app/window/pane_intents.h"

#include <gtest/gtest.h>

#include "app/tabs/tab_ops.h"
#include "settings/settings_store.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

class PaneIntentsAgentStarts : public drav::test::TempHomeTest {};

// A session a pane asks for while it is drawn starts in the same frame's intent step, in
// the pane that asked, with the asked kind, prompt and plan mode.
TEST_F(PaneIntentsAgentStarts, StartInThePaneThatAsked) {
  struct Case {
    const char* name;
    pane::AgentStartRequest ask;
    agent::SessionFlavor flavor;
  };
  const Case cases[] = {
      {"agent with prompt", {std::string("fix it"), pane::NewSessionKind::Agent, false}, agent::SessionFlavor::Agent},
      {"plan mode", {std::nullopt, pane::NewSessionKind::Agent, true}, agent::SessionFlavor::Agent},
      {"orchestrator", {std::nullopt, pane::NewSessionKind::Orchestrator, false}, agent::SessionFlavor::Orchestrator},
      {"orchestrator agents",
       {std::nullopt, pane::NewSessionKind::OrchestratorAgents, false},
       agent::SessionFlavor::OrchestratorAgents},
  };
  for (const Case& c : cases) {
    App app = App::make();
    add_tab(app, std::nullopt);
    Pane* second = focused_pane(app);
    ASSERT_NE(second, nullptr);
    second->agent_start_request = c.ask;
    apply_pane_intents(app, take_pane_intents(app));
    EXPECT_FALSE(second->agent_start_request) << c.name;
    ASSERT_TRUE(second->agent) << c.name;
    EXPECT_EQ(second->agent->flavor, c.flavor) << c.name;
    EXPECT_EQ(second->agent->first_prompt, c.ask.prompt) << c.name;
    EXPECT_EQ(second->agent->plan_mode, c.ask.plan_mode) << c.name;
    app.active_tab = 0;
    EXPECT_FALSE(focused_pane(app)->agent) << c.name << ": the other tab's pane did not ask";
  }
}

class PaneIntentsOrder : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    settings::update_settings([](settings::DravSettings& s) { s.agent_first = false; });
  }
};

// Every flag a pane can raise becomes its intent, carries the asking pane's value and is
// cleared on the pane.
TEST_F(PaneIntentsOrder, EachPaneFlagRaisesItsIntentOnce) {
  struct Case {
    const char* name;
    std::function<void(Pane&)> raise;
    std::function<bool(const PaneIntents&, const Pane&)> raised;
  };
  const Case cases[] = {
      {"sign in", [](Pane& p) { p.sign_in_request = true; }, [](auto& i, auto&) { return i.open_sign_in; }},
      {"sign out", [](Pane& p) { p.sign_out_request = true; }, [](auto& i, auto&) { return i.sign_out; }},
      {"export", [](Pane& p) { p.export_request = true; }, [](auto& i, auto& p) { return i.export_pane == p.id; }},
      {"hand-off", [](Pane& p) { p.phone_handoff_request = true; },
       [](auto& i, auto& p) { return i.handoff_pane == p.id; }},
      {"prompt launcher", [](Pane& p) { p.prompt_launch_request = pane::PromptLaunchRequest{"fix", "fix {{f}}", {"f"}, true}; },
       [](auto& i, auto& p) {
         return i.prompt_launcher && i.prompt_launcher->pane == p.id && i.prompt_launcher->prompt == "fix {{f}}" &&
                i.prompt_launcher->name == "fix" && i.prompt_launcher->inputs == std::vector<std::string>{"f"} &&
                i.prompt_launcher->insert;
       }},
      {"session details", [](Pane& p) { p.session_details_request = true; },
       [](auto& i, auto& p) { return i.session_details == p.id; }},
      {"code review", [](Pane& p) { p.code_review_request = true; },
       [](auto& i, auto& p) { return i.code_review_folder == p.cwd.string(); }},
      {"files tab", [](Pane& p) { p.explorer_request = true; }, [](auto& i, auto&) { return i.files_tab; }},
      {"preview tab", [](Pane& p) { p.preview_request = true; }, [](auto& i, auto&) { return i.preview_tab; }},
      {"adopt", [](Pane& p) { p.adopt_request = true; }, [](auto& i, auto&) { return i.adopt_conversations; }},
      {"palette", [](Pane& p) { p.palette_request = true; }, [](auto& i, auto&) { return i.open_palette; }},
      {"drive tab", [](Pane& p) { p.drive_request = true; }, [](auto& i, auto&) { return i.drive_tab; }},
      {"drive object", [](Pane& p) { p.drive_object_request = "/drive/flows/a.md"; },
       [](auto& i, auto&) { return i.drive_object == "/drive/flows/a.md"; }},
      {"shortcuts", [](Pane& p) { p.shortcuts_request = true; }, [](auto& i, auto&) { return i.shortcuts_window; }},
      {"switcher", [](Pane& p) { p.conversation_picker_request = true; },
       [](auto& i, auto&) { return i.conversation_switcher; }},
      {"text for the focused pane", [](Pane& p) { p.text_for_focused_pane = "src/main.cpp"; },
       [](auto& i, auto&) { return i.text_for_focused_pane == "src/main.cpp"; }},
      {"memory tab", [](Pane& p) { p.memory_request = true; },
       [](auto& i, auto& p) { return i.memory_tab == p.cwd.string(); }},
      {"permissions page", [](Pane& p) { p.permissions_page_request = true; },
       [](auto& i, auto&) { return i.permissions_page; }},
      {"AI page", [](Pane& p) { p.ai_page_request = true; }, [](auto& i, auto&) { return i.ai_page; }},
  };
  for (const Case& c : cases) {
    App app = App::make();
    add_tab(app, std::nullopt);
    Pane& p = *focused_pane(app);
    p.cwd = home();
    c.raise(p);
    const PaneIntents first = take_pane_intents(app);
    EXPECT_TRUE(c.raised(first, p)) << c.name;
    const PaneIntents second = take_pane_intents(app);
    EXPECT_FALSE(c.raised(second, p)) << c.name << ": the flag stays raised";
  }
}

// Two panes in different tabs ask for the card: it ends up for the later tab's pane; asked
// again for that pane it hides.
TEST_F(PaneIntentsOrder, SessionDetailsLastPaneWinsAndTogglesTheCard) {
  App app = App::make();
  add_tab(app, std::nullopt);
  Pane& early = *app.tabs[0].root.leaf();
  Pane& late = *app.tabs[1].root.leaf();
  early.session_details_request = true;
  late.session_details_request = true;
  apply_pane_intents(app, take_pane_intents(app));
  EXPECT_TRUE(app.window.details_card.shown);
  EXPECT_EQ(app.window.details_card.pane, late.id);
  late.session_details_request = true;
  apply_pane_intents(app, take_pane_intents(app));
  EXPECT_FALSE(app.window.details_card.shown);
  EXPECT_EQ(app.window.details_card.pane, late.id);
}

// The effects run in their fixed order, so of intents that act on the same panel the later
// one is what stays.
TEST_F(PaneIntentsOrder, EffectsRunInOrder) {
  App app = App::make();
  Pane& p = *focused_pane(app);
  p.cwd = home();
  p.explorer_request = true;               // 8: tools panel tab 1
  p.preview_request = true;                // 9: tab 5
  p.drive_request = true;                  // 12: tab 3
  p.drive_object_request = "/d/obj.md";    // 13
  p.shortcuts_request = true;              // 14
  p.conversation_picker_request = true;    // 15
  p.text_for_focused_pane = "notes.txt";   // 16
  p.memory_request = true;                 // 17: tab 4, not stored
  p.permissions_page_request = true;       // 18: settings page 7
  p.ai_page_request = true;                // 19: settings page 4
  p.palette_request = true;                // 11
  apply_pane_intents(app, take_pane_intents(app));
  const FrameWindowState& w = app.window;
  EXPECT_TRUE(w.tools_panel.open);
  EXPECT_EQ(w.tools_panel.tab, tools::ToolsTab::Memory);
  EXPECT_TRUE(w.tools_panel.focus_request);
  EXPECT_EQ(w.tools_panel.project_identity, home());
  EXPECT_EQ(w.tools_panel.drive_path, "/d/obj.md");
  EXPECT_EQ(w.settings_page, 4u);
  EXPECT_TRUE(w.shortcuts_open);
  EXPECT_TRUE(w.switcher.open);
  EXPECT_TRUE(w.palette_open);
  EXPECT_EQ(w.palette_folder, home().string());
  EXPECT_EQ(p.prompt_text, "notes.txt");
  // The stored tools panel state is the drive tab's: the memory tab is not stored.
  EXPECT_EQ(settings::settings_snapshot()->tools_view, "drive");
  EXPECT_TRUE(settings::settings_snapshot()->tools_open);
}

// The approval card's "Manage AI Autonomy permissions" link opens the settings window on
// Profiles, where the permissions are, and is taken once.
TEST_F(PaneIntentsOrder, ApprovalCardPermissionsLinkOpensProfiles) {
  App app = App::make();
  Pane& p = *focused_pane(app);
  p.agent.emplace();
  p.agent->permissions_settings_requested = true;
  apply_pane_intents(app, take_pane_intents(app));
  ASSERT_TRUE(app.settings_view);
  EXPECT_EQ(app.settings_view->page, SettingsPage::Profiles);
  EXPECT_FALSE(p.agent->permissions_settings_requested);
}

// The model panel's "Default models" opens the settings window on the AI page, once.
TEST_F(PaneIntentsOrder, ModelPanelDefaultModelsOpensTheAiPage) {
  App app = App::make();
  Pane& p = *focused_pane(app);
  p.agent.emplace();
  p.agent->default_models_requested = true;
  apply_pane_intents(app, take_pane_intents(app));
  ASSERT_TRUE(app.settings_view);
  EXPECT_EQ(app.settings_view->page, SettingsPage::AI);
  EXPECT_FALSE(p.agent->default_models_requested);
}

// A prompt that needs inputs opens the launcher in prompt mode for the pane that asked.
TEST_F(PaneIntentsOrder, PromptLauncherOpensForTheAskingPane) {
  App app = App::make();
  add_tab(app, std::nullopt);
  Pane& asking = *app.tabs[1].root.leaf();
  asking.prompt_launch_request = pane::PromptLaunchRequest{"review", "review {{pr}}", {"pr"}, false};
  apply_pane_intents(app, take_pane_intents(app));
  ASSERT_TRUE(app.tab_config_launcher);
  EXPECT_EQ(app.tab_config_launcher->mode, LauncherMode::RunPrompt);
  EXPECT_EQ(app.tab_config_launcher->prompt_pane_id, asking.id);
  EXPECT_EQ(app.tab_config_launcher->prompt_text, "review {{pr}}");
}

}  // namespace
}  // namespace drav::app
