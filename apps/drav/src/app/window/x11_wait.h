#pragma once
// The window's idle wait, kept apart because the X headers' macros clash with ours.
#include <chrono>
#include <functional>
#include <optional>

#include "drav/ui/window_host.h"

namespace drav::platform {
class XdndHover;
}

namespace drav::app {

// Sleeps on the X connection until an event arrives or the deadline passes, then lets GLFW
// read the events. Workers wake it with wake_window, which ends the wait no sooner than the
// wait's `wakes_from`. Before GLFW reads the events, the queued drag messages are shown to
// the window's drag hover.
void wait_on_x_display(const ui::EventWait& wait);
// The same without waiting, for frames that follow input.
void poll_x_display();
// Runs in both just before GLFW reads the events (empty: nothing).
void set_before_event_read(std::function<void()> hook);

// The drag hover of the window (files dragged over it, counted).
platform::XdndHover& window_drag_hover();

// Any thread: ends the window's wait so the frame polls its workers. Does nothing until the
// window turns it on (tests without a window).
void wake_window();
void enable_window_wake(bool on);

}  // namespace drav::app
