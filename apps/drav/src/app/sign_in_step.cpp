/*
 * Defines two frame steps with empty bodies; calling them changes nothing.
 */
#include "app/frame_steps.h"

namespace drav::app {

void signed_out_step(App&, FrameEnv&) {}
void sign_in_card_step(App&, FrameEnv&) {}

}  // namespace drav::app
