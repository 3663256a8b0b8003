#pragma once
// Puts the frame's input list in front of the toolkit's own window-system callbacks: key,
// character and drop events are recorded into a FrameInput, and only those left after the
// frame's early steps are handed on to the toolkit.
#include "app/window/frame_input.h"

struct GLFWwindow;

namespace drav::app {

// Installs the recording callbacks on a window whose toolkit callbacks are already set up.
// One window at a time; the input object must outlive the window.
void attach_frame_input(GLFWwindow* window, FrameInput* input);
void detach_frame_input(GLFWwindow* window);
// Feeds the events still in the list to the toolkit's callbacks, in order.
void deliver_frame_input(GLFWwindow* window, const FrameInput& input);

}  // namespace drav::app
