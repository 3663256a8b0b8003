#pragma once
// Pointer shapes for a window on an X display, including those the window toolkit lacks
// (diagonal resizes, the grabbing hand): the user's cursor theme through Xcursor when the
// library is there, else the X cursor font. Display and window are passed untyped so this
// header needs no X headers.
#include <array>
#include <cstdint>

namespace drav::platform {

enum class PointerShape : std::uint8_t {
  arrow,
  text,
  hand,
  resize_ns,
  resize_ew,
  resize_nwse,  // north-west and south-east corners
  resize_nesw,  // north-east and south-west corners
  resize_all,
  not_allowed,
  grabbing,
};
inline constexpr int kPointerShapes = 10;

// The X cursor font glyph used when no themed cursor is found.
unsigned cursor_font_glyph(PointerShape shape);

class X11Cursors {
 public:
  X11Cursors(void* display, std::uint64_t window) : display_(display), window_(window) {}
  ~X11Cursors();
  X11Cursors(const X11Cursors&) = delete;
  X11Cursors& operator=(const X11Cursors&) = delete;

  // Shows the shape on the window; nothing is sent when it is already shown.
  void show(PointerShape shape);
  // The X cursor of a shape (made on first use; 0 without a display).
  std::uint64_t cursor(PointerShape shape);

 private:
  void* display_;
  std::uint64_t window_;
  std::array<std::uint64_t, kPointerShapes> cursors_{};
  int shown_ = -1;
};

}  // namespace drav::platform
