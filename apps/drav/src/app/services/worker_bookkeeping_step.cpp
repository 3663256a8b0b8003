/*
 * Gives the worker bookkeeping its turn in the frame through keep_worker_books.
 */
#include "app/window/frame_steps.h"

#include "app/services/pane_requests.h"

namespace drav::app {

void worker_bookkeeping_step(App& app, FrameEnv&) { keep_worker_books(app); }

}  // namespace drav::app
