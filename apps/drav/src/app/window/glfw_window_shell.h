#pragma once
// The real window's moves and resizes: the window manager's own when it offers them, else by
// hand while the primary button stays down. It also shows the pointer shape the last frame
// asked for, including the ones the window toolkit has no cursor for.
#include <cstdint>
#include <memory>
#include <optional>

#include "app/chrome/title_bar.h"

struct GLFWwindow;

namespace drav::platform {
class X11Cursors;
class X11PressTimes;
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
  // Just before the window's events are read: takes the pointer's place during a move or
  // resize done by hand.
  void before_events();
  // Once per frame, before the toolkit's frame starts: follows the pointer during a move or
  // resize done by hand, until the toolkit has taken the release.
  void tick();
  // Once per frame, as soon as the toolkit's frame has started: counts a press it took as a
  // double (or triple) click by the presses' own times instead of the frames', so that a slow
  // frame between two quick presses does not part them.
  void count_clicks();
  // Once per frame, after everything is drawn: shows the pointer shape the frame asked for.
  void show_cursor();

 private:
  enum class Mode { none, move, resize };
  void begin(Mode mode, ResizeDirection direction);
  // Moves or resizes for the pointer at a screen point.
  void follow_to(double cx, double cy);

  GLFWwindow* window_;
  std::unique_ptr<platform::X11Cursors> cursors_;
  std::unique_ptr<platform::X11PressTimes> presses_;
  // The last press counted: its time on the server's clock, where it was, its count.
  std::optional<std::uint32_t> last_press_time_;
  float last_press_x_ = 0, last_press_y_ = 0;
  int last_press_count_ = 0;
  Mode mode_ = Mode::none;
  ResizeDirection direction_ = ResizeDirection::East;
  double start_cursor_x_ = 0, start_cursor_y_ = 0;
  int start_x_ = 0, start_y_ = 0, start_w_ = 0, start_h_ = 0;
  int min_w_ = 1, min_h_ = 1;
  double pointer_x_ = 0, pointer_y_ = 0;
  bool pointer_known_ = false;
};

}  // namespace drav::app
