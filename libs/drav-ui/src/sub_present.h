#pragma once
// Presenting part of the back buffer (GLX_MESA_copy_sub_buffer). The back buffer is then not
// swapped away, so it keeps the last frame whole and the next frame may redraw only a part.
struct GLFWwindow;

namespace drav::ui {

class SubPresent {
 public:
  // Nothing when the window system does not offer it: frames are then swapped whole.
  static SubPresent find(GLFWwindow* window);
  explicit operator bool() const { return copy_ != nullptr; }
  // Copies the back buffer's rectangle to the window; x, y from the bottom left as GL counts.
  // False when the server refused it: the driver sizes its back buffer at a swap, so a window
  // resized since then may be larger than the buffer. The next frame is then swapped.
  bool present(int x, int y, int width, int height) const;

 private:
  void* copy_ = nullptr;
  void* display_ = nullptr;
  unsigned long drawable_ = 0;
};

}  // namespace drav::ui
