/*
 * Defines two frame steps whose bodies are empty.
 */
#include "app/frame_steps.h"

namespace drav::app {

void new_session_menu_step(App&, FrameEnv&) {}
void tab_config_launcher_step(App&, FrameEnv&) {}

}  // namespace drav::app
