#pragma once
// The about window of the account menu; it clears its flag to close.
namespace drav::app {

// Escape first; a modal window over a dimmed backdrop that closes it when clicked.
void show_about_window(bool& open, bool escape_pressed);

}  // namespace drav::app
