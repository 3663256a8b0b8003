#include "app/x11_wait.h"

#include <GLFW/glfw3.h>
#include <X11/Xlib.h>
#include <poll.h>

// From GLFW's native interface, declared here so its other X extension headers are not needed.
extern "C" Display* glfwGetX11Display(void);

#include <algorithm>
#include <cstdint>

namespace drav::app {

void wait_on_x_display(std::optional<std::chrono::milliseconds> delay) {
  Display* display = glfwGetX11Display();
  if (!display) {
    if (delay) glfwWaitEventsTimeout(double(delay->count()) / 1000.0);
    else glfwWaitEvents();
    return;
  }
  if (XPending(display) == 0) {
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    const int timeout = delay ? int(std::max<std::int64_t>(0, delay->count())) : -1;
    (void)::poll(&fd, 1, timeout);
  }
  glfwPollEvents();
}

}  // namespace drav::app
