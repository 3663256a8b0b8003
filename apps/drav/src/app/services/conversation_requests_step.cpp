/*
 * Hands the frame's App to open_requested_conversations; the frame environment goes unused.
 */
#include "app/window/frame_steps.h"

#include "app/services/pane_requests.h"

namespace drav::app {

void conversation_requests_step(App& app, FrameEnv&) { open_requested_conversations(app); }

}  // namespace drav::app
