#pragma once
// The real window's moves and resizes: the window manager's own when it offers them, else by
// hand while the primary button stays down. It also shows the pointer shape the last frame
// asked for, including the ones the window toolkit has no cursor for.
#include <memory>

#include "app/chrome/title_bar.h"

struct GLFWwindow;

namespace drav::platform {
class X11Cursors;
enum class PointerShape : std::uint8_t;
}  // namespace drav::platform

namespace drav::app {

// The toolkit's cursor number (and the grabbing hand request) as a pointer shape.
platform::PointerShape pointer_shape_for(int toolkit_cursor, bool grabbing);

class GlfwWindowShell final : public WindowShell {
 public:
  // Takes over the pointer shape from the toolkit's window backend.
  explicit GlfwWindowShell(GLFWwindow* window);
  ~GlfwWindowShell() override;
  void start_move() override;
  void begin_resize(ResizeDirection direction) override;
  bool maximized_or_fullscreen() const override;
  // Once per frame, before the toolkit's frame starts: follows the pointer during a move or
  // resize done by hand.
  void tick();
  // Once per frame, after everything is drawn: shows the pointer shape the frame asked for.
  void show_cursor();

 private:
  enum class Mode { none, move, resize };
  void begin(Mode mode, ResizeDirection direction);
  void follow_pointer();

  GLFWwindow* window_;
  std::unique_ptr<platform::X11Cursors> cursors_;
  Mode mode_ = Mode::none;
  ResizeDirection direction_ = ResizeDirection::East;
  double start_cursor_x_ = 0, start_cursor_y_ = 0;
  int start_x_ = 0, start_y_ = 0, start_w_ = 0, start_h_ = 0;
  int min_w_ = 1, min_h_ = 1;
};

}  // namespace drav::app
