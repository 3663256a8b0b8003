#include "app/window/x11_wait.h"

// Before the X headers, whose macros (Status) clash with ours.
#include "drav/shell/pty_session.h"

#include <GLFW/glfw3.h>
#include <X11/Xlib.h>
#include <poll.h>

// From GLFW's native interface, declared here so its other X extension headers are not needed.
extern "C" Display* glfwGetX11Display(void);

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "drav/platform/xdnd_hover.h"

namespace drav::app {
namespace {
std::atomic<bool> g_wake_on{false};
// A wake already on its way to the event queue: a burst of output posts one event, not one
// per chunk. Cleared before each event read, so a later wake posts again.
std::atomic<bool> g_wake_posted{false};
std::function<void()> g_before_event_read;
}  // namespace

void set_before_event_read(std::function<void()> hook) { g_before_event_read = std::move(hook); }

platform::XdndHover& window_drag_hover() {
  static platform::XdndHover hover;
  return hover;
}

void wake_window() {
  if (!g_wake_on.load()) return;
  if (g_wake_posted.exchange(true)) return;
  glfwPostEmptyEvent();
}

void enable_window_wake(bool on) {
  g_wake_on.store(on);
  window_drag_hover().set_wake(on ? std::function<void()>(wake_window) : std::function<void()>());
  shell::set_session_wake(on ? &wake_window : nullptr);
}

void wait_on_x_display(std::optional<std::chrono::milliseconds> delay) {
  g_wake_posted.store(false);
  Display* display = glfwGetX11Display();
  if (!display) {
    if (delay) glfwWaitEventsTimeout(double(delay->count()) / 1000.0);
    else glfwWaitEvents();
    return;
  }
  if (XPending(display) == 0) {
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    const int timeout = delay ? int(std::max<std::int64_t>(0, delay->count())) : -1;
    // Ready, timed out or interrupted: the event poll below takes whatever came.
    (void)::poll(&fd, 1, timeout);
  }
  window_drag_hover().peek(display);
  if (g_before_event_read) g_before_event_read();
  glfwPollEvents();
}

void poll_x_display() {
  g_wake_posted.store(false);
  if (Display* display = glfwGetX11Display()) window_drag_hover().peek(display);
  if (g_before_event_read) g_before_event_read();
  glfwPollEvents();
}

}  // namespace drav::app
