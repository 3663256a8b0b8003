/*
 * Shows the launcher while one is open and the frame draws, then applies the user's outcome.
 */
#include "app/window/frame_steps.h"
#include "app/tabs/new_session_menu.h"

namespace drav::app {

void tab_config_launcher_step(App& app, FrameEnv& env) {
  if (!app.tab_config_launcher || !env.draw) return;
  if (auto outcome = show_tab_config_launcher(*app.tab_config_launcher)) apply_launcher_outcome(app, *outcome);
}

}  // namespace drav::app
