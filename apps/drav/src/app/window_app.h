#pragma once
// The main window: the application object driven by the window host, with this frame's
// input recorded in front of the toolkit and an idle wait on the X connection.
#include "drav/core/result.h"
#include "drav/ui/window_host.h"

namespace drav::app {

Status run_app_window(const ui::HostOptions& base);

}  // namespace drav::app
