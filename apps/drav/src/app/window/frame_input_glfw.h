#pragma once
// Puts the frame's input list in front of the toolkit's own window-system callbacks: key,
// character and drop events are recorded, handed to the frames' FrameInput in order (see
// InputBacklog), and only those left after a frame's early steps go on to the toolkit.
#include "app/window/frame_input.h"

struct GLFWwindow;

namespace drav::app {

// Installs the recording callbacks on a window whose toolkit callbacks are already set up.
// One window at a time; the input object must outlive the window.
void attach_frame_input(GLFWwindow* window, FrameInput* input);
// Before a frame: moves the next share of the input recorded since into the window's list
// (InputBacklog), and asks for another frame at once while some is left.
void take_arrived_input(FrameInput& input);
// Feeds the events still in the list to the toolkit's callbacks, in order.
void deliver_frame_input(GLFWwindow* window, const FrameInput& input);

}  // namespace drav::app
