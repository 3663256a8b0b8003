#pragma once
// A compact chip for one agent conversation in a list outside the agent pane: sparkle with a
// done tick, the title cut to fit, a share glyph and "›".
#include <string>
#include <string_view>

#include "agent/ui/helpers/text_fit.h"
#include "drav/ui/painter.h"

namespace drav::agent {

// The room for the title in a chip of that width: width − 98, at least 40.
float mini_chip_title_room(float chip_width);
// The title-cased words joined by single spaces, cut with "…" until it fits the room.
std::string mini_chip_title(std::string_view title, float room, TextMeasure measure);

// Paints the chip into its rect.
void paint_conversation_mini_chip(ui::Painter& p, ui::Rect rect, std::string_view title, bool hovered);
// A full-width, 34-point chip at the cursor; true when clicked this frame.
bool draw_conversation_mini_chip(std::string_view title);

}  // namespace drav::agent
