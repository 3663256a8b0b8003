#pragma once
// Floating areas: undecorated, unmovable, unsaved windows at a fixed place on top of the
// panes, each in a layer. Layers, bottom to top: background, panel resize bar, middle,
// foreground, tooltip, debug; within a layer the area raised last is on top.
#include <cstdint>
#include <string_view>

#include "drav/ui/painter.h"

namespace drav::ui {

enum class AreaOrder : std::uint8_t { Background, PanelResizeBar, Middle, Foreground, Tooltip, Debug };

// Puts the top-level window being built in `layer` from this frame on; the toolkit then draws
// (and hit-tests) top-level windows layer by layer. Windows never placed keep their place
// among the lower layers' windows; tooltip and debug windows go above every other window,
// with the toolkit's own popups and tooltips between the two.
void place_current_window_in(AreaOrder layer);

struct AreaSettings {
  std::string_view name;
  std::uint64_t salt = 0;  // told apart from other areas of the same name
  AreaOrder order = AreaOrder::Foreground;
  Vec2 position;
  Vec2 pivot;  // 0..1 of the area's size; (0, 0) puts its top-left at the position
  bool interactable = true;
  Vec2 size;   // 0: fit the contents
};

// The area's rectangle and how the pointer met it in this frame.
struct AreaResponse {
  Rect rect;
  bool hovered = false;
  bool clicked = false;
};

// Opens the area; its contents follow, then end_area. Opacity scales everything drawn in it,
// through the style and through painters of the area (window_painter), 0..1.
void begin_area(const AreaSettings& settings, float opacity = 1.0f);
AreaResponse end_area();

// The opacity of the area being built (1 outside areas); painters multiply their alpha by it.
float current_area_opacity();

}  // namespace drav::ui
