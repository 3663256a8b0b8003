#include "app/window/glfw_window_shell.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app/window/window_cursor.h"
#include "drav/platform/x11_cursors.h"
#include "drav/platform/x11_move_resize.h"
#include "drav/platform/x11_press_times.h"

// From GLFW's native interface, declared here so its other X extension headers are not needed.
extern "C" struct _XDisplay* glfwGetX11Display(void);
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

namespace drav::app {
namespace {

platform::WmMoveResize wm_direction(ResizeDirection d) {
  using W = platform::WmMoveResize;
  switch (d) {
    case ResizeDirection::North: return W::size_top;
    case ResizeDirection::South: return W::size_bottom;
    case ResizeDirection::West: return W::size_left;
    case ResizeDirection::East: return W::size_right;
    case ResizeDirection::NorthWest: return W::size_top_left;
    case ResizeDirection::NorthEast: return W::size_top_right;
    case ResizeDirection::SouthWest: return W::size_bottom_left;
    case ResizeDirection::SouthEast: return W::size_bottom_right;
  }
  return W::size_right;
}

void cursor_on_screen(GLFWwindow* w, double& x, double& y) {
  int wx = 0, wy = 0;
  glfwGetWindowPos(w, &wx, &wy);
  glfwGetCursorPos(w, &x, &y);
  x += wx;
  y += wy;
}

// A point of the toolkit's (in points, from the window's corner) on the screen.
void toolkit_point_on_screen(GLFWwindow* w, ImVec2 p, double& x, double& y) {
  const ImGuiIO& io = ImGui::GetIO();
  int wx = 0, wy = 0, ww = 0, wh = 0;
  glfwGetWindowPos(w, &wx, &wy);
  glfwGetWindowSize(w, &ww, &wh);
  const double sx = io.DisplaySize.x > 0 ? double(ww) / io.DisplaySize.x : 1.0;
  const double sy = io.DisplaySize.y > 0 ? double(wh) / io.DisplaySize.y : 1.0;
  x = wx + p.x * sx;
  y = wy + p.y * sy;
}

// The toolkit takes one change of a button per frame, so the release of the press it is acting
// on (and a press after that) can still wait in its queue after a slow frame.
bool left_release_queued() {
  for (const ImGuiInputEvent& e : ImGui::GetCurrentContext()->InputEventsQueue)
    if (e.Type == ImGuiInputEventType_MouseButton && e.MouseButton.Button == ImGuiMouseButton_Left &&
        !e.MouseButton.Down)
      return true;
  return false;
}

}  // namespace

platform::PointerShape pointer_shape_for(int toolkit_cursor, bool grabbing) {
  using P = platform::PointerShape;
  if (grabbing) return P::grabbing;
  switch (toolkit_cursor) {
    case ImGuiMouseCursor_TextInput: return P::text;
    case ImGuiMouseCursor_ResizeAll: return P::resize_all;
    case ImGuiMouseCursor_ResizeNS: return P::resize_ns;
    case ImGuiMouseCursor_ResizeEW: return P::resize_ew;
    case ImGuiMouseCursor_ResizeNESW: return P::resize_nesw;
    case ImGuiMouseCursor_ResizeNWSE: return P::resize_nwse;
    case ImGuiMouseCursor_Hand: return P::hand;
    case ImGuiMouseCursor_NotAllowed: return P::not_allowed;
    default: return P::arrow;
  }
}

GlfwWindowShell::GlfwWindowShell(GLFWwindow* window) : window_(window) {
  if (void* display = glfwGetX11Display()) {
    cursors_ = std::make_unique<platform::X11Cursors>(display, glfwGetX11Window(window_));
    presses_ = std::make_unique<platform::X11PressTimes>(display, glfwGetX11Window(window_));
    // GLFW 3.3 has no diagonal or grabbing cursors, so the shell shows every shape itself.
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  }
}

GlfwWindowShell::~GlfwWindowShell() = default;

bool GlfwWindowShell::maximized_or_fullscreen() const {
  return glfwGetWindowAttrib(window_, GLFW_MAXIMIZED) == GLFW_TRUE || glfwGetWindowMonitor(window_) != nullptr;
}

void GlfwWindowShell::start_move() { begin(Mode::move, ResizeDirection::East); }
void GlfwWindowShell::begin_resize(ResizeDirection direction) { begin(Mode::resize, direction); }

void GlfwWindowShell::begin(Mode mode, ResizeDirection direction) {
  // From the press, not from where the pointer is by the time the drag is noticed, so the
  // window keeps the spot that was grabbed under the pointer.
  double px = 0, py = 0;
  toolkit_point_on_screen(window_, ImGui::GetIO().MouseClickedPos[ImGuiMouseButton_Left], px, py);
  void* display = glfwGetX11Display();
  const auto wm = mode == Mode::move ? platform::WmMoveResize::move : wm_direction(direction);
  if (display && platform::send_wm_move_resize(display, glfwGetX11Window(window_), int(px), int(py), wm)) {
    // The window manager holds the pointer now, so the release never reaches us.
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    return;
  }
  mode_ = mode;
  direction_ = direction;
  start_cursor_x_ = px;
  start_cursor_y_ = py;
  glfwGetWindowPos(window_, &start_x_, &start_y_);
  glfwGetWindowSize(window_, &start_w_, &start_h_);
  // No window manager holds the window to the least size it asked for, so the hand does.
  const platform::WindowMinSize least = platform::window_min_size(display, glfwGetX11Window(window_));
  min_w_ = std::max(least.width, 1);
  min_h_ = std::max(least.height, 1);
  // The pointer now may be past a release that is not read yet; the next events tell.
  pointer_known_ = false;
}

void GlfwWindowShell::before_events() {
  // Any release before this moment comes among the events read next: the server sends the
  // answer to the pointer query after the events it made before.
  pointer_known_ = mode_ != Mode::none;
  if (pointer_known_) cursor_on_screen(window_, pointer_x_, pointer_y_);
}

void GlfwWindowShell::tick() {
  if (mode_ == Mode::none) return;
  // The drag follows the press the toolkit is acting on, not the button as it is now: after a
  // slow frame the button may have come up, the pointer moved on and the next press begun,
  // which is another control's press.
  const ImGuiIO& io = ImGui::GetIO();
  if (io.MouseDown[ImGuiMouseButton_Left]) {
    // No release among the events read since the pointer was taken: it was held there.
    if (pointer_known_ && !left_release_queued()) follow_to(pointer_x_, pointer_y_);
    pointer_known_ = false;
    return;
  }
  // The toolkit took the release last frame and holds the pointer where the button came up:
  // the last position counts too, as the release may arrive with the final motion.
  if (ImGui::IsMousePosValid(&io.MousePos)) {
    double cx = 0, cy = 0;
    toolkit_point_on_screen(window_, io.MousePos, cx, cy);
    follow_to(cx, cy);
  }
  mode_ = Mode::none;
}

void GlfwWindowShell::count_clicks() {
  ImGuiIO& io = ImGui::GetIO();
  if (!presses_ || !io.MouseClicked[ImGuiMouseButton_Left]) return;
  // The toolkit takes one press per frame, in the order the display read them.
  const std::optional<std::uint32_t> time = presses_->take();
  if (!time) return;  // not seen by the display's reader: the toolkit's own count stands
  const ImVec2 at = io.MouseClickedPos[ImGuiMouseButton_Left];
  const float dx = at.x - last_press_x_, dy = at.y - last_press_y_;
  // Unsigned, so the server clock's wrap gives the right difference.
  const bool repeated = last_press_time_ && *time - *last_press_time_ < std::uint32_t(io.MouseDoubleClickTime * 1000) &&
                        dx * dx + dy * dy < io.MouseDoubleClickMaxDist * io.MouseDoubleClickMaxDist;
  const int count = repeated ? last_press_count_ + 1 : 1;
  io.MouseClickedCount[ImGuiMouseButton_Left] = ImU16(count);
  io.MouseClickedLastCount[ImGuiMouseButton_Left] = ImU16(count);
  io.MouseDoubleClicked[ImGuiMouseButton_Left] = count == 2;
  last_press_time_ = time;
  last_press_x_ = at.x;
  last_press_y_ = at.y;
  last_press_count_ = count;
}

void GlfwWindowShell::show_cursor() {
  if (cursors_) cursors_->show(pointer_shape_for(ImGui::GetMouseCursor(), grabbing_cursor_requested()));
}

void GlfwWindowShell::follow_to(double cx, double cy) {
  const int dx = int(cx - start_cursor_x_), dy = int(cy - start_cursor_y_);
  if (mode_ == Mode::move) {
    glfwSetWindowPos(window_, start_x_ + dx, start_y_ + dy);
    return;
  }
  const int min_w = min_w_, min_h = min_h_;
  int x = start_x_, y = start_y_, w = start_w_, h = start_h_;
  const auto d = direction_;
  const bool west = d == ResizeDirection::West || d == ResizeDirection::NorthWest || d == ResizeDirection::SouthWest;
  const bool east = d == ResizeDirection::East || d == ResizeDirection::NorthEast || d == ResizeDirection::SouthEast;
  const bool north = d == ResizeDirection::North || d == ResizeDirection::NorthWest || d == ResizeDirection::NorthEast;
  const bool south = d == ResizeDirection::South || d == ResizeDirection::SouthWest || d == ResizeDirection::SouthEast;
  if (east) w = std::max(min_w, start_w_ + dx);
  if (south) h = std::max(min_h, start_h_ + dy);
  if (west) {
    w = std::max(min_w, start_w_ - dx);
    x = start_x_ + start_w_ - w;
  }
  if (north) {
    h = std::max(min_h, start_h_ - dy);
    y = start_y_ + start_h_ - h;
  }
  if (x != start_x_ || y != start_y_) glfwSetWindowPos(window_, x, y);
  glfwSetWindowSize(window_, w, h);
}

}  // namespace drav::app
