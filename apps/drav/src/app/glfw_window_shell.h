#pragma once
// The real window's moves and resizes: the window manager's own when it offers them, else by
// hand while the primary button stays down.
#include "app/title_bar.h"

struct GLFWwindow;

namespace drav::app {

class GlfwWindowShell final : public WindowShell {
 public:
  explicit GlfwWindowShell(GLFWwindow* window) : window_(window) {}
  void start_move() override;
  void begin_resize(ResizeDirection direction) override;
  bool maximized_or_fullscreen() const override;
  // Once per frame: follows the pointer during a move or resize done by hand.
  void tick();

 private:
  enum class Mode { none, move, resize };
  void begin(Mode mode, ResizeDirection direction);

  GLFWwindow* window_;
  Mode mode_ = Mode::none;
  ResizeDirection direction_ = ResizeDirection::East;
  double start_cursor_x_ = 0, start_cursor_y_ = 0;
  int start_x_ = 0, start_y_ = 0, start_w_ = 0, start_h_ = 0;
};

}  // namespace drav::app
