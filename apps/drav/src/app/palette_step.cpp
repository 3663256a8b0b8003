/*
 * Defines the command palette's frame step with an empty body.
 */
#include "app/frame_steps.h"

namespace drav::app {

void command_palette_step(App&, FrameEnv&) {}

}  // namespace drav::app
