#pragma once
// The provider badge of the model chip and the model panel's rows.
#include <cstdint>

#include "drav/ui/painter.h"

namespace drav::agent {

// 0 claude … 10 nvidia; any other kind (255 for an automatic mode) is the accent badge.
void paint_provider_mark(ui::Painter& p, std::uint8_t kind, ui::Vec2 centre, float size);
// The lettered badge's fill for the current theme; no fill outside 0…10.
ui::Rgba provider_fallback_fill(std::uint8_t kind);

}  // namespace drav::agent
