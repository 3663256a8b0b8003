#pragma once
// The small one-colour marks of the connectors, on a 16-unit grid centred on a point.
#include <string_view>
#include <vector>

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

// The outline points of the plug's handle arc, from step `first` to `last` of twelve around the
// centre; none when `empty`.
struct BadgePoint {
  float x = 0;
  float y = 0;
  bool operator==(const BadgePoint&) const = default;
};
std::vector<BadgePoint> connector_badge_points(float cx, float cy, float s, int first, int last, bool empty);

}  // namespace drav::cards
