#include "app/window/x11_wait.h"

// Before the X headers, whose macros (Status) clash with ours.
#include "agent/mcp/key_store.h"
#include "agent/relay_client/tools/jobs.h"
#include "drav/platform/wake_fd.h"
#include "drav/shell/pty_session.h"
#include "review/mod.h"
#include "settings/unsaved_files.h"

#include <GLFW/glfw3.h>
#include <X11/Xlib.h>
#include <poll.h>

// From GLFW's native interface, declared here so its other X extension headers are not needed.
extern "C" Display* glfwGetX11Display(void);

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>

#include "drav/platform/xdnd_hover.h"

namespace drav::app {
namespace {
using Clock = std::chrono::steady_clock;

std::atomic<bool> g_wake_on{false};
// A wake already raised: a burst of output raises once, not once per chunk. Cleared after
// each drain, so a later wake raises again.
std::atomic<bool> g_wake_posted{false};
std::function<void()> g_before_event_read;

// Workers' wakes, polled beside the X connection so the wait tells them from input. Without
// one they go through GLFW's event queue.
const platform::WakeFd* wake_fd() {
  static const std::optional<platform::WakeFd> fd = [] {
    auto opened = platform::WakeFd::open();
    return opened ? std::optional<platform::WakeFd>(std::move(*opened)) : std::nullopt;
  }();
  return fd ? &*fd : nullptr;
}

void drain_wake() {
  if (const auto* fd = wake_fd()) fd->drain();
  g_wake_posted.store(false);
}

// Milliseconds for poll(2), rounded up so a wait never ends just before its time.
int poll_timeout(std::optional<Clock::time_point> until, Clock::time_point now) {
  if (!until) return -1;
  if (*until <= now) return 0;
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(*until - now).count();
  return int(std::min<std::int64_t>((us + 999) / 1000, 24 * 3600 * 1000));
}
}  // namespace

void set_before_event_read(std::function<void()> hook) { g_before_event_read = std::move(hook); }

platform::XdndHover& window_drag_hover() {
  static platform::XdndHover hover;
  return hover;
}

void wake_window() {
  if (!g_wake_on.load()) return;
  if (g_wake_posted.exchange(true)) return;
  if (const auto* fd = wake_fd()) fd->raise();
  else glfwPostEmptyEvent();
}

void enable_window_wake(bool on) {
  (void)wake_fd();
  g_wake_on.store(on);
  window_drag_hover().set_wake(on ? std::function<void()>(wake_window) : std::function<void()>());
  shell::set_session_wake(on ? &wake_window : nullptr);
  review::set_worker_wake(on ? &wake_window : nullptr);
  settings::set_unsaved_file_wake(on ? &wake_window : nullptr);
  agent::mcp::set_key_file_aside_wake(on ? &wake_window : nullptr);
  relay::set_job_end_wake(on ? &wake_window : nullptr);
}

void wait_on_x_display(const ui::EventWait& wait) {
  Display* display = glfwGetX11Display();
  const platform::WakeFd* wake = wake_fd();
  if (!display || !wake) {
    g_wake_posted.store(false);
    if (wait.deadline)
      glfwWaitEventsTimeout(std::max(0.0, std::chrono::duration<double>(*wait.deadline - Clock::now()).count()));
    else glfwWaitEvents();
    return;
  }
  // A wake that came while the wait holds off waits for `wakes_from`; input never waits.
  bool woken = false;
  while (XPending(display) == 0) {
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> until = wait.deadline;
    if (woken) {
      if (now >= wait.wakes_from) break;
      until = until ? std::min(*until, wait.wakes_from) : wait.wakes_from;
    }
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake->fd(), POLLIN, 0}};
    const int ready = ::poll(fds, woken ? 1 : 2, poll_timeout(until, now));
    if (ready < 0) break;  // interrupted: the event read below takes whatever came
    if (ready == 0) {
      if (!woken || Clock::now() >= wait.wakes_from) break;
      continue;
    }
    if (fds[0].revents != 0) break;
    if (fds[1].revents != 0) {
      drain_wake();
      woken = true;
    }
  }
  // Whatever woke the wait, the frame polls the workers: their wakes so far are served.
  drain_wake();
  window_drag_hover().peek(display);
  if (g_before_event_read) g_before_event_read();
  glfwPollEvents();
}

void poll_x_display() {
  drain_wake();
  if (Display* display = glfwGetX11Display()) window_drag_hover().peek(display);
  if (g_before_event_read) g_before_event_read();
  glfwPollEvents();
}

}  // namespace drav::app
