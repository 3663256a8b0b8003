#pragma once
// An item that the pointer may hover but that takes no click: it takes layout room, is known
// to the toolkit (so hover tests and clipping work) and never becomes active.
#include <cstdint>

#include "drav/ui/painter.h"

namespace drav::ui {

struct HoverItem {
  bool visible = false;  // inside the window's clip area
  bool hovered = false;
};

// Registers `r` (already laid out by the caller) under `id`.
HoverItem add_hover_item(Rect r, std::uint32_t id);
// Lays out `size` at the cursor and registers it.
HoverItem hover_item(Vec2 size, std::uint32_t id, Rect* out = nullptr);

}  // namespace drav::ui
