/*
 * Paints a connector's mark straight through the painter, either as an image or as a few strokes
 * and fills. Shapes are written in grid units around the centre and scaled by mark_metrics, so one
 * set of coordinates serves every size. An id without a branch of its own ends at the plug, which
 * also covers for an image that cannot be loaded.
 */
#include "agent/ui/connector_cards/connector_marks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "agent/media/icons.h"

namespace drav::cards {

// Steps are 30 degrees and both ends are included, running from the left over the top to the
// right. With s = 1 and the centre at 0,0, step 0 gives (-3, 0.4), step 3 (0, -2.8) and step 6 (3,
// 0.4).
std::vector<BadgePoint> connector_badge_points(float cx, float cy, float s, int first, int last, bool empty) {
  std::vector<BadgePoint> out;
  if (empty || first > last) return out;
  constexpr float kPi = 3.1415927f;
  for (int i = first;; ++i) {
    const float theta = static_cast<float>(i) * kPi / 6.0f;
    out.push_back({cx - 3.0f * s * std::cos(theta), cy - 3.2f * s * std::sin(theta) + 0.4f * s});
    // Leaving here and not in the loop header means `i` is never raised past `last`, so even the
    // largest int is a valid end.
    if (i == last) break;
  }
  return out;
}

using ui::Rect;
using ui::Stroke;
using ui::Vec2;

// The floor on the stroke takes over below size 13.2: size 11 would give 1.0 and gets 1.2, while
// size 16 gets about 1.45.
MarkMetrics mark_metrics(float size) { return MarkMetrics{size / 16.0f, std::max(size / 11.0f, 1.2f)}; }

namespace {

void plug(ui::Painter& p, ui::Rgba c, float cx, float cy, MarkMetrics m) {
  const float u = m.unit;
  const Stroke s{m.stroke, c};
  p.rect(Rect{{cx - 5 * u, cy - 3.5f * u}, {cx + 5 * u, cy + 4.5f * u}}, 2 * u, ui::kNoFill, s);
  p.line({cx - 2.5f * u, cy - 3.5f * u}, {cx - 2.5f * u, cy - 7 * u}, s);
  p.line({cx + 2.5f * u, cy - 3.5f * u}, {cx + 2.5f * u, cy - 7 * u}, s);
  p.line({cx, cy + 4.5f * u}, {cx, cy + 7.5f * u}, s);
}

}  // namespace

void paint_connector_mark(ui::Painter& p, std::string_view id, ui::Rgba c, float cx, float cy, float size) {
  const MarkMetrics m = mark_metrics(size);
  const float u = m.unit;
  const Stroke s{m.stroke, c};
  auto at = [cx, cy, u](float x, float y) { return Vec2{cx + x * u, cy + y * u}; };
  if (id == "github" || id == "vercel") {
    // Without a usable image (no texture could be made) the plug stands in.
    if (auto texture = agent::load_agent_icons(id)) {
      // The image keeps its own colours; `c` matters only for the drawn marks.
      const float half = size * 0.5f;
      p.image(Rect{{cx - half, cy - half}, {cx + half, cy + half}}, *texture);
    } else {
      plug(p, c, cx, cy, m);
    }
    return;
  }
  if (id == "stripe") {
    p.rect(Rect{at(-6, -4.25f), at(6, 4.25f)}, 1.6f * u, ui::kNoFill, s);
    p.rect(Rect{at(-6 + 1.2f, -4.25f + 2), at(6 - 1.2f, -4.25f + 3.6f)}, 0.4f * u, c, Stroke{});
    p.line(at(-6 + 1.6f, 4.25f - 1.8f), at(-6 + 5, 4.25f - 1.8f), Stroke{1.2f * std::max(u, 0.8f), c});
    return;
  }
  if (id == "zapier") {
    // The bolt is concave: the toolkit fills only convex shapes, so it goes as four triangles.
    const std::array<Vec2, 6> v = {at(1.5f, -7), at(-5, 1), at(-0.5f, 1), at(-1.5f, 7), at(5, -1), at(0.5f, -1)};
    // The triangles meet along the edges 0-2, 2-5 and 3-5, so they cover the bolt without
    // overlapping; reordering `v` would break these indices.
    const int tris[4][3] = {{0, 1, 2}, {0, 2, 5}, {2, 3, 5}, {3, 4, 5}};
    for (const auto& t : tris) {
      const std::array<Vec2, 3> tri = {v[t[0]], v[t[1]], v[t[2]]};
      p.polygon(tri, c, Stroke{});
    }
    return;
  }
  if (id == "shopify") {
    p.rect(Rect{at(-5, -3), at(5, 6)}, 1.4f * u, ui::kNoFill, s);
    // The handle's arc: half a turn above the bag's top edge.
    std::vector<Vec2> handle;
    // The arc ends 0.4 units below the bag's top edge, so the handle meets the outline without a
    // gap.
    for (const auto& pt : connector_badge_points(cx, cy - 3.0f * u, u, 0, 6, false)) handle.push_back({pt.x, pt.y});
    p.polyline(handle, false, s);
    return;
  }
  if (id == "supabase") {
    // Ellipses as closed paths: the painter has circles only.
    for (float ey : {-3.5f, 0.5f, 4.5f}) {
      std::array<Vec2, 24> e;
      for (std::size_t i = 0; i < e.size(); ++i) {
        // The 24 points stop one 15-degree step short of a full turn; the closed polyline draws
        // the last side.
        const float th = 2.0f * std::numbers::pi_v<float> * float(i) / float(e.size());
        e[i] = at(5.5f * std::cos(th), ey + 2.2f * std::sin(th));
      }
      p.polyline(e, true, s);
    }
    p.line(at(-5.5f, -3.5f), at(-5.5f, 4.5f), s);
    p.line(at(5.5f, -3.5f), at(5.5f, 4.5f), s);
    return;
  }
  if (id == "elevenlabs") {
    // Each pair is a bar's x and half its height, so {-1.3, 8} spans the whole grid from -8 to 8.
    const float bars[6][2] = {{-6.5f, 3}, {-3.9f, 6}, {-1.3f, 8}, {1.3f, 5}, {3.9f, 7}, {6.5f, 3.5f}};
    for (const auto& b : bars) p.line(at(b[0], -b[1]), at(b[0], b[1]), Stroke{1.8f * u, c});
    return;
  }
  if (id == "alpha-vantage") {
    // Each row holds x, wick top, wick bottom, body top and body bottom, with y growing downwards.
    const float candles[3][5] = {{-5, -1, 5, 1, 3}, {0, -6, 6.5f, -3.5f, 4}, {5, -6.5f, 3, -4.5f, -1}};
    for (const auto& k : candles) {
      p.line(at(k[0], k[1]), at(k[0], k[2]), s);
      p.rect(Rect{at(k[0] - 1.6f, k[3]), at(k[0] + 1.6f, k[4])}, 0.5f, c, Stroke{});
    }
    return;
  }
  plug(p, c, cx, cy, m);
}

}  // namespace drav::cards
