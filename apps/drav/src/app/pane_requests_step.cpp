/*
 * Defines three frame steps whose bodies are empty.
 */
#include "app/frame_steps.h"

namespace drav::app {

void pane_requests_step(App&, FrameEnv&) {}
void conversation_requests_step(App&, FrameEnv&) {}
void worker_bookkeeping_step(App&, FrameEnv&) {}

}  // namespace drav::app
