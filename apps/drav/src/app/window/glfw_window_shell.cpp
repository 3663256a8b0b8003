#include "app/window/glfw_window_shell.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>

#include "app/window/window_cursor.h"
#include "drav/platform/x11_cursors.h"
#include "drav/platform/x11_move_resize.h"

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

// Where the primary button went down, on the screen: the toolkit keeps it in points.
void press_on_screen(GLFWwindow* w, double& x, double& y) {
  const ImGuiIO& io = ImGui::GetIO();
  int wx = 0, wy = 0, ww = 0, wh = 0;
  glfwGetWindowPos(w, &wx, &wy);
  glfwGetWindowSize(w, &ww, &wh);
  const double sx = io.DisplaySize.x > 0 ? double(ww) / io.DisplaySize.x : 1.0;
  const double sy = io.DisplaySize.y > 0 ? double(wh) / io.DisplaySize.y : 1.0;
  x = wx + io.MouseClickedPos[ImGuiMouseButton_Left].x * sx;
  y = wy + io.MouseClickedPos[ImGuiMouseButton_Left].y * sy;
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
  press_on_screen(window_, px, py);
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
  follow_pointer();
}

void GlfwWindowShell::tick() {
  if (mode_ != Mode::none) {
    // The last position counts too: the release may arrive with the final motion.
    follow_pointer();
    if (glfwGetMouseButton(window_, GLFW_MOUSE_BUTTON_LEFT) != GLFW_PRESS) mode_ = Mode::none;
  }
}

void GlfwWindowShell::show_cursor() {
  if (cursors_) cursors_->show(pointer_shape_for(ImGui::GetMouseCursor(), grabbing_cursor_requested()));
}

void GlfwWindowShell::follow_pointer() {
  double cx = 0, cy = 0;
  cursor_on_screen(window_, cx, cy);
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
