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

}  // namespace drav::app
