#include "app/window/frame_steps.h"
#include "app/tabs/new_session_menu.h"

namespace drav::app {

namespace {

// The team's shared configs come from the team mirror, which this window does not keep yet.
TeamTabConfigs team_tab_configs() { return std::nullopt; }

}  // namespace

void new_session_menu_step(App& app, FrameEnv& env) {
  if (!app.window.new_session_menu_open || !env.draw) return;
  const TeamTabConfigs team = team_tab_configs();
  const NewSessionAnswer answer = show_new_session_menu(app, team);
  apply_new_session_answer(app, answer, team);
}

void tab_config_launcher_step(App& app, FrameEnv& env) {
  if (!app.tab_config_launcher || !env.draw) return;
  if (auto outcome = show_tab_config_launcher(*app.tab_config_launcher)) apply_launcher_outcome(app, *outcome);
}

}  // namespace drav::app
