#pragma once
// The small one-colour marks of the connectors, on a 16-unit grid centred on a point.
#include <string_view>

#include "drav/ui/color.h"
#include "drav/ui/painter.h"

namespace drav::cards {

struct MarkMetrics {
  float unit = 0;    // size / 16
  float stroke = 0;  // max(size / 11, 1.2)
};
MarkMetrics mark_metrics(float size);

// Paints the mark of `id` ("github", "vercel", "stripe", "zapier", "shopify", "supabase",
// "elevenlabs", "alpha-vantage"; anything else gets the plug) and takes no layout room.
void paint_connector_mark(ui::Painter& p, std::string_view id, ui::Rgba colour, float cx, float cy, float size);

}  // namespace drav::cards
