/*
 * Maps pointer shapes to X cursors and sets them on a window. show asks cursor for the shape's
 * handle, which comes from the cursor theme when libXcursor can be loaded and otherwise from the X
 * cursor font. Handles are kept per shape until the destructor frees them, so the display must
 * still be open at that point.
 */
#include "drav/platform/x11_cursors.h"

#include <X11/Xlib.h>
#include <X11/cursorfont.h>

#include "drav/core/shared_library.h"

namespace drav::platform {
namespace {

// Theme names, most specific first (freedesktop names, then the older ones); empty ends a row.
constexpr const char* kThemeNames[kPointerShapes][4] = {
    {"default", "left_ptr"},
    {"text", "xterm"},
    {"pointer", "hand2"},
    {"ns-resize", "sb_v_double_arrow"},
    {"ew-resize", "sb_h_double_arrow"},
    {"nwse-resize", "size_fdiag", "bottom_right_corner"},
    {"nesw-resize", "size_bdiag", "bottom_left_corner"},
    {"move", "fleur"},
    {"not-allowed", "crossed_circle"},
    {"grabbing", "closedhand", "fleur"},
};

using LoadCursor = Cursor (*)(Display*, const char*);

// libXcursor is loaded when present; without it the cursor font serves.
LoadCursor xcursor_loader() {
  // The static runs the lookup once per process, and a failed lookup is remembered as null too.
  static const LoadCursor load = [] {
    auto lib = core::open_shared_library("libXcursor.so.1");
    return lib ? reinterpret_cast<LoadCursor>(core::library_symbol(*lib, "XcursorLibraryLoadCursor")) : nullptr;
  }();
  return load;
}

}  // namespace

// The cursor font has no diagonal double arrows, so those two shapes use corner glyphs.
unsigned cursor_font_glyph(PointerShape s) {
  switch (s) {
    case PointerShape::arrow: return XC_left_ptr;
    case PointerShape::text: return XC_xterm;
    case PointerShape::hand: return XC_hand2;
    case PointerShape::resize_ns: return XC_sb_v_double_arrow;
    case PointerShape::resize_ew: return XC_sb_h_double_arrow;
    case PointerShape::resize_nwse: return XC_bottom_right_corner;
    case PointerShape::resize_nesw: return XC_bottom_left_corner;
    case PointerShape::resize_all: return XC_fleur;
    case PointerShape::not_allowed: return XC_circle;
    case PointerShape::grabbing: return XC_fleur;
  }
  // Reached only by a value outside the enumerators.
  return XC_left_ptr;
}

X11Cursors::~X11Cursors() {
  auto* d = static_cast<Display*>(display_);
  if (!d) return;
  for (auto c : cursors_)
    if (c) XFreeCursor(d, static_cast<Cursor>(c));
}

// A zero slot means not loaded yet. Theme names are tried in row order and the first hit is kept;
// null entries fill the short rows and are skipped.
std::uint64_t X11Cursors::cursor(PointerShape shape) {
  auto* d = static_cast<Display*>(display_);
  auto& slot = cursors_[static_cast<int>(shape)];
  if (!d || slot) return slot;
  if (const LoadCursor load = xcursor_loader()) {
    for (const char* name : kThemeNames[static_cast<int>(shape)])
      if (name && (slot = load(d, name)) != 0) return slot;
  }
  slot = XCreateFontCursor(d, cursor_font_glyph(shape));
  return slot;
}

void X11Cursors::show(PointerShape shape) {
  auto* d = static_cast<Display*>(display_);
  if (!d || !window_ || shown_ == static_cast<int>(shape)) return;
  const std::uint64_t c = cursor(shape);
  if (!c) return;
  XDefineCursor(d, static_cast<Window>(window_), static_cast<Cursor>(c));
  XFlush(d);
  // Recorded only after the cursor is set, so a shape that failed to load is tried again on the
  // next call.
  shown_ = static_cast<int>(shape);
}

}  // namespace drav::platform
