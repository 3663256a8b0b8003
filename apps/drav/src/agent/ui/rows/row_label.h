#pragma once
// A label in the layout at a given size and colour, optionally wrapped at the region's edge.
#include <string_view>

#include "drav/ui/color.h"
#include "drav/ui/font_id.h"

namespace drav::agent {

void row_label(std::string_view text, ui::FontId font, ui::Rgba colour, bool wrap = false);

}  // namespace drav::agent
