#pragma once
// Asking the X window manager to move or resize a borderless window the way it moves its own
// (the _NET_WM_MOVERESIZE client message). The display and window are passed untyped so this
// header needs no X headers.
#include <cstdint>

namespace drav::platform {

// _NET_WM_MOVERESIZE directions.
enum class WmMoveResize : int {
  size_top_left = 0,
  size_top = 1,
  size_top_right = 2,
  size_right = 3,
  size_bottom_right = 4,
  size_bottom = 5,
  size_bottom_left = 6,
  size_left = 7,
  move = 8,
};

// The window manager lists _NET_WM_MOVERESIZE in the root window's _NET_SUPPORTED.
bool wm_supports_move_resize(void* display);

// Ungrabs the pointer and sends the message for the primary button at a root position.
// False when the display is null or the window manager does not support it.
bool send_wm_move_resize(void* display, std::uint64_t window, int root_x, int root_y, WmMoveResize direction);

// The least size the window asked the window manager for (WM_NORMAL_HINTS), 0 × 0 when none.
struct WindowMinSize {
  int width = 0, height = 0;
};
WindowMinSize window_min_size(void* display, std::uint64_t window);

}  // namespace drav::platform
