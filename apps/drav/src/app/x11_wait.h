#pragma once
// The window's idle wait, kept apart because the X headers' macros clash with ours.
#include <chrono>
#include <optional>

namespace drav::app {

// Sleeps on the X connection until an event arrives or the delay passes (none: no timer),
// then lets GLFW read the events. Workers wake it with glfwPostEmptyEvent.
void wait_on_x_display(std::optional<std::chrono::milliseconds> delay);

}  // namespace drav::app
