#pragma once
// Plain text lines drawn through the settings kit's painter, so the pages' own texts can be
// checked shape by shape like the kit's.
#include <string_view>

#include "drav/ui/color.h"

namespace drav::app {

// One line at the cursor in the proportional font, clipped to `width`; takes a line's height.
void painted_line(std::string_view text, float size, ui::Rgba colour, float width);
// Word-wrapped at `width` (the available width when 0), one painted line per row.
void painted_wrapped(std::string_view text, float size, ui::Rgba colour, float width = 0);

}  // namespace drav::app
