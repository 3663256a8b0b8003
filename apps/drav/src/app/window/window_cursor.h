#pragma once
// Pointer shapes the toolkit has no name for, asked for by a frame's drawing code and shown
// by the window shell before the next frame.
namespace drav::app {

// The grabbing hand for this frame (a file being dragged out of a panel).
void request_grabbing_cursor();
// Whether the frame that just ended asked for it.
bool grabbing_cursor_requested();

}  // namespace drav::app
