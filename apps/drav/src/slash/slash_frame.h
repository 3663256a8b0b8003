#pragma once
// The frame that both prompts' "/" lists hang in, so the terminal's and the agent's look alike.
#include "drav/ui/painter.h"

namespace drav::slash {

// From the frame's edge to its rows.
inline constexpr float kSlashFrameMargin = 7.0f;

// The menu fill, a 1 pt outline and corners of radius 8 around `area`.
void paint_slash_frame(ui::Painter& p, const ui::Rect& area);

}  // namespace drav::slash
