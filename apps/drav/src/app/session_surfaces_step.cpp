/*
 * Defines a frame step with an empty body, so calling it changes nothing.
 */
#include "app/frame_steps.h"

namespace drav::app {

void session_surfaces_step(App&, FrameEnv&) {}

}  // namespace drav::app
