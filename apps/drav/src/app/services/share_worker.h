#pragma once
// The window's share action: the relay's "drav-share" worker runs the upload, and the window
// keeps the one receiver of the newest share.
#include <optional>
#include <string>

#include "app/window/frame_state.h"

namespace drav::app {

// A new share replaces the receiver of an earlier one.
void start_share(FrameWindowState& window, std::optional<std::string>& notice, std::string title,
                 std::string transcript);

}  // namespace drav::app
