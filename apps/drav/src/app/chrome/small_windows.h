#pragma once
// The about and what's-new windows of the account menu; each clears its flag to close.
namespace drav::app {

// Escape first; a modal window over a dimmed backdrop that closes it when clicked.
void show_about_window(bool& open, bool escape_pressed);
// Escape first; docked at the screen's right edge under the title bar, closed by its own control.
void show_whats_new_window(bool& open, bool escape_pressed);

}  // namespace drav::app
