#include "agent/ui/connector_cards/sparkline.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "agent/ui/connector_cards/card_format.h"
#include "drav/ui/hover_item.h"
#include "drav/ui/widgets.h"

namespace drav::cards {

using ui::Rgba;
using ui::Vec2;

Trend sparkline_trend(double first, double last) {
  if (last > first) return Trend::Rising;
  if (last < first) return Trend::Falling;
  return Trend::Flat;
}

Rgba trend_colour(Trend t) {
  switch (t) {
    case Trend::Rising: return card_positive();
    case Trend::Falling: return card_negative();
    case Trend::Flat: break;
  }
  return card_accent();
}

std::optional<std::pair<double, double>> draw_sparkline(CardUi& ui, [[maybe_unused]] std::uint64_t id_source,
                                                        std::span<const double> values, float height) {
  std::vector<double> kept;
  kept.reserve(values.size());
  for (double v : values)
    if (std::isfinite(v)) kept.push_back(v);
  const std::size_t n = kept.size();
  if (n < 2) return std::nullopt;
  const auto [lo_it, hi_it] = std::minmax_element(kept.begin(), kept.end());
  const double lo = *lo_it, hi = *hi_it;
  const double range = std::fabs(hi - lo) < std::numeric_limits<double>::epsilon() ? 1.0 : hi - lo;

  const ui::Rect r = ui.allocate(Vec2{ui.available_width(), height});
  const auto item = ui::add_hover_item(r, ui.next_id());
  const Rgba c = trend_colour(sparkline_trend(kept.front(), kept.back()));
  // The reveal animates towards "shown", and a new animation starts at its target, which is
  // always "shown": every point is drawn at once, so no animation state is kept.
  const std::size_t k = n;
  if (!item.visible) return std::make_pair(lo, hi);

  const float left = r.min.x, right = r.max.x, top = r.min.y, bottom = r.max.y;
  // In extended precision: the span between two extreme doubles does not fit in a double.
  const long double span = range == 1.0 ? 1.0L : static_cast<long double>(hi) - static_cast<long double>(lo);
  std::vector<Vec2> pts(k);
  for (std::size_t i = 0; i < k; ++i) {
    const float x = left + (right - left) * float(i) / float(n - 1);
    const float y = bottom - 4.0f - (bottom - top - 8.0f) * float((static_cast<long double>(kept[i]) - lo) / span);
    pts[i] = Vec2{x, y};
  }
  ui::Painter& p = ui.painter();
  // The area under a line is seldom convex: it is filled as one quad per segment, without
  // the toolkit's soft edges, which would overlap at every seam. A draw list takes the quads
  // in one batch.
  const Rgba area = c.faded(0.1f);
  if (auto* list = dynamic_cast<ui::DrawListPainter*>(&p); list && k >= 2) {
    ImDrawList* dl = list->draw_list();
    dl->PrimReserve(int(k - 1) * 6, int(k - 1) * 4);
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    for (std::size_t i = 0; i + 1 < k; ++i)
      dl->PrimQuadUV(ImVec2(pts[i].x, pts[i].y), ImVec2(pts[i + 1].x, pts[i + 1].y), ImVec2(pts[i + 1].x, bottom),
                     ImVec2(pts[i].x, bottom), uv, uv, uv, uv, area.packed());
  } else {
    for (std::size_t i = 0; i + 1 < k; ++i) {
      const std::array<Vec2, 4> quad = {pts[i], pts[i + 1], Vec2{pts[i + 1].x, bottom}, Vec2{pts[i].x, bottom}};
      p.polygon(quad, area, ui::Stroke{});
    }
  }
  p.polyline(pts, false, ui::Stroke{1.6f, c});
  p.circle(pts.back(), 2.6f, c, ui::Stroke{});
  const ui::FontId f = ui::proportional_font(9.0f);
  const std::string hi_text = format_card_number(hi), lo_text = format_card_number(lo);
  const Vec2 hs = text_size(hi_text, f), ls = text_size(lo_text, f);
  p.text(Vec2{right - 2.0f - hs.x * 0.5f, top + 2.0f + hs.y * 0.5f}, hi_text, f, card_muted());
  p.text(Vec2{right - 2.0f - ls.x * 0.5f, bottom - 2.0f - ls.y * 0.5f}, lo_text, f, card_muted());
  return std::make_pair(lo, hi);
}

}  // namespace drav::cards
