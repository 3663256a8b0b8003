#pragma once
// The main window: the application object driven by the window host, with this frame's
// input recorded in front of the toolkit and an idle wait on the X connection.
#include <functional>

#include "app/app.h"
#include "app/window/frame_input.h"
#include "drav/core/result.h"
#include "drav/ui/window_host.h"

namespace drav::app {

Status run_app_window(const ui::HostOptions& base);

// What a test window adds: a scene set up on the fresh App, and a look at every frame
// after it ran (its input still holds the hovered-file count).
struct AppWindowHooks {
  std::function<void(App&)> on_start;
  std::function<void(App&, const FrameInput&, ui::HostFrame&)> after_frame;
};
Status run_app_window_with(const ui::HostOptions& base, AppWindowHooks hooks);

}  // namespace drav::app
