#include "sub_present.h"

#include <GLFW/glfw3.h>

// GLFW's native accessors, declared here rather than through its native header, which would
// bring the X11 and GLX headers (and their macros) into this unit and its unity batch.
extern "C" {
void* glfwGetX11Display(void);
unsigned long glfwGetGLXWindow(GLFWwindow* window);
}

namespace drav::ui {

namespace {
// glXCopySubBufferMESA(Display*, GLXDrawable, x, y, width, height)
using CopySubBuffer = void (*)(void*, unsigned long, int, int, int, int);
}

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

void SubPresent::present(int x, int y, int width, int height) const {
  if (copy_ && width > 0 && height > 0) reinterpret_cast<CopySubBuffer>(copy_)(display_, drawable_, x, y, width, height);
}

}  // namespace drav::ui
