#include "app/window/pane_intents.h"

#include <gtest/gtest.h>

#include "app/tabs/tab_ops.h"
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

}  // namespace
}  // namespace drav::app
