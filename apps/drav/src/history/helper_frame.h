#pragma once
// The floating frame of the prompt helpers' popups and cards: fill, outline and corner radius
// per kind, inner margins, placed by a point and a pivot in the foreground.
#include "drav/ui/color.h"
#include "drav/ui/painter.h"

namespace drav::history {

struct HelperFrame {
  float margin_x = 0, margin_y = 0, radius = 0;
  ui::Rgba fill, outline;
};
HelperFrame history_frame();    // the history popup
HelperFrame info_card_frame();  // a chip's information card and the pickers

// Begins the window (always call end_helper_window); the contents follow.
void begin_helper_window(const char* id, ui::Vec2 at, ui::Vec2 pivot, const HelperFrame& frame);
// Ends it; the window's rectangle (its size is the last frame's).
ui::Rect end_helper_window();

}  // namespace drav::history
