#include "sub_present.h"

#include <GLFW/glfw3.h>

// GLFW's native accessors and the few Xlib calls needed, declared here rather than through
// their headers, whose macros (None, Status, Bool) would reach the rest of this unity batch.
extern "C" {
void* glfwGetX11Display(void);
unsigned long glfwGetGLXWindow(GLFWwindow* window);
using XErrorHandlerFn = int (*)(void* display, void* event);
XErrorHandlerFn XSetErrorHandler(XErrorHandlerFn handler);
int XSync(void* display, int discard);
}

namespace drav::ui {

namespace {

// glXCopySubBufferMESA(Display*, GLXDrawable, x, y, width, height)
using CopySubBuffer = void (*)(void*, unsigned long, int, int, int, int);

// Errors seen while a copy is checked; the frame loop runs on one thread.
int g_copy_errors = 0;
int count_error(void*, void*) {
  ++g_copy_errors;
  return 0;
}

}  // namespace

SubPresent SubPresent::find(GLFWwindow* window) {
  SubPresent s;
  if (!glfwExtensionSupported("GLX_MESA_copy_sub_buffer")) return s;
  const unsigned long drawable = glfwGetGLXWindow(window);
  void* display = glfwGetX11Display();
  void* copy = reinterpret_cast<void*>(glfwGetProcAddress("glXCopySubBufferMESA"));
  if (!drawable || !display || !copy) return s;
  s.copy_ = copy;
  s.display_ = display;
  s.drawable_ = drawable;
  return s;
}

bool SubPresent::present(int x, int y, int width, int height) const {
  if (!copy_ || width <= 0 || height <= 0) return false;
  // An X error would otherwise end the process through Xlib's default handler. One round trip
  // after the copy: every present ends with one, so what was sent since (a title, the event
  // loop's requests) is little, and an error of theirs read here costs one whole swap at most.
  // The round trip also hands the picture to the server before the frame loop waits.
  g_copy_errors = 0;
  const XErrorHandlerFn previous = XSetErrorHandler(count_error);
  reinterpret_cast<CopySubBuffer>(copy_)(display_, drawable_, x, y, width, height);
  XSync(display_, 0);
  XSetErrorHandler(previous);
  return g_copy_errors == 0;
}

}  // namespace drav::ui
