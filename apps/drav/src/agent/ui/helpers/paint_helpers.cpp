/*
 * Draws the agent interface's small shapes and animated effects straight onto the painter passed
 * in. The shimmer works out its position from a time argument, while the hover wash and the item
 * fade keep their progress in UI storage under ids hashed here. The fade also stores one baseline
 * count per pair of keys, so later calls must use the same pair in the same order. Tool icons are
 * put together from the document, sparkle and search glyphs plus a few strokes.
 */
#include "agent/ui/helpers/paint_helpers.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numbers>

#include "agent/ui/helpers/pane_utils.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/ui_memory.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/repaint.h"
#include "drav/ui/temp_memory.h"

namespace drav::agent {
namespace {

constexpr float kPiF = std::numbers::pi_v<float>;

// The word must not be empty: ImHashStr takes a length of 0 to mean zero-terminated text.
std::uint32_t child_id(std::uint32_t parent, std::string_view word) {
  return ImHashStr(word.data(), word.size(), parent);
}

// Widens each part to 64 bits before hashing, so equal values give the same id whatever integer
// type the caller passes. The order of the parts matters.
template <class... T>
std::uint32_t tuple_id(std::uint32_t seed, T... parts) {
  const std::array<std::uint64_t, sizeof...(T)> values{std::uint64_t(parts)...};
  return ImHashData(values.data(), sizeof(values), seed);
}

struct FadeBaseline {
  std::uint64_t count = 0;
};

ui::Stroke stroke(float w, ui::Rgba c) { return ui::Stroke{w, c}; }

}  // namespace

float paint_hover_wash(ui::Painter& p, std::uint32_t id, ui::Rect rect, bool hovered, ui::Rgba colour) {
  // Runs on frames without hover too, so that the wash can fade out instead of stopping.
  const float t = ui::animate_bool(child_id(id, "hover_wash"), hovered, 0.12f);
  if (t > 0.01f) p.rect(rect, 6.0f, at_strength(colour, t), ui::Stroke{});
  return t;
}

// The band is 0.34 of the text's width, but at least 18. For a width of 100 it is 34 wide and its
// centre travels from left_x - 17, just before the text, to left_x + 137.4, where even the wider
// pass has left the text.
ShimmerBand shimmer_band(float left_x, float w, double time) {
  const float b = std::max(0.34f * w, 18.0f);
  const double scaled = time * 0.85;
  // The whole cycles are removed while still in double, so the phase stays smooth when the time
  // value is large.
  const float phase = float(scaled - std::floor(scaled));
  return ShimmerBand{left_x - b + phase * (w + 1.6f * b) + b / 2, b};
}

float paint_shimmer_text(ui::Painter& p, std::string_view text, ui::FontId font, ui::Rgba base, ui::Rgba highlight,
                         float left_x, float centre_y, double time, std::optional<ui::Rect> clip) {
  const float w = measure_text_width(font, text);
  const float h = font.size;
  const float top = centre_y - h / 2;
  const ui::Vec2 anchor{left_x + w / 2, centre_y};
  p.text(anchor, text, font, base);
  const ShimmerBand band = shimmer_band(left_x, w, time);
  constexpr std::array<std::pair<float, float>, 2> kPasses{{{1.6f, 0.45f}, {1.0f, 1.0f}}};
  // The wide pass at 0.45 strength goes first and the narrow one at full strength on top, which
  // gives the band a soft edge. Both redraw the whole text at the same anchor, with only the clip
  // deciding what shows.
  for (auto [factor, alpha] : kPasses) {
    const float k = factor * band.width / 2;
    ui::Rect r{{band.centre - k, top - 2}, {band.centre + k, top + h + 2}};
    if (clip) {
      r.min.x = std::max(r.min.x, clip->min.x);
      r.min.y = std::max(r.min.y, clip->min.y);
      r.max.x = std::min(r.max.x, clip->max.x);
      r.max.y = std::min(r.max.y, clip->max.y);
    }
    if (r.max.x <= r.min.x || r.max.y <= r.min.y) continue;
    p.push_clip(r);
    p.text(anchor, text, font, at_strength(highlight, alpha));
    p.pop_clip();
  }
  return w;
}

void paint_left(ui::Painter& p, float x, float cy, std::string_view text, ui::FontId font, ui::Rgba colour) {
  const float w = measure_text_width(font, text);
  p.text({x + w / 2, cy}, text, font, colour);
}

void paint_sparkle(ui::Painter& p, ui::Rgba colour, float x, float y, float r, float rotation) {
  std::array<ui::Vec2, 8> pts;
  for (int i = 0; i < 4; ++i) {
    // Screen y grows downward, so the quarter turn taken off puts the first point at the top.
    // Outer and inner points alternate in the array, 45 degrees apart, so the outline runs once
    // round the star.
    const float a = rotation + float(i) * kPiF / 2 - kPiF / 2;
    pts[std::size_t(2 * i)] = {x + r * std::cos(a), y + r * std::sin(a)};
    const float b = a + kPiF / 4;
    pts[std::size_t(2 * i + 1)] = {x + 0.38f * r * std::cos(b), y + 0.38f * r * std::sin(b)};
  }
  p.polygon(pts, colour, ui::Stroke{});
}

float paint_fade_baseline(std::uint64_t key_a, std::uint64_t key_b, std::size_t index, std::size_t item_count) {
  const std::uint32_t base_id = tuple_id(ImHashStr("fade_baseline"), key_a, key_b);
  // The count of the first call is the one compared from then on: if that was 5, items 0 to 4 are
  // opaque at once and item 5 fades in when it arrives.
  const FadeBaseline& baseline = ui::temp_get_or_insert(base_id, FadeBaseline{item_count});
  if (index < baseline.count) return 1.0f;
  const std::uint32_t seen_id = tuple_id(0, key_a, key_b, index);
  if (mark_seen_once(seen_id)) return ui::animate_bool(seen_id, true, 0.22f);
  // A new item's first frame sets its animation to false with no duration, which gives the 0.22 s
  // rise its start at 0. The repaint request brings the next frame without waiting for input.
  ui::animate_bool(seen_id, false, 0.0f);
  ui::request_repaint_after(std::chrono::milliseconds(0));
  return 0.0f;
}

std::optional<std::uint64_t> fade_baseline_index(std::uint64_t key_a, std::uint64_t key_b) {
  // Must build the id exactly as paint_fade_baseline does. It only looks the value up, so asking
  // never fixes a baseline.
  const FadeBaseline* b = ui::temp_get<FadeBaseline>(tuple_id(ImHashStr("fade_baseline"), key_a, key_b));
  if (!b) return std::nullopt;
  return b->count;
}

void paint_document_glyph(ui::Painter& p, ui::Rgba colour, float x, float y, float c) {
  const float e = 0.78f * c;
  const ui::Stroke s = stroke(1.3f, colour);
  const std::array<ui::Vec2, 5> page{{{x - e, y - c}, {x + 0.33f * c, y - c}, {x + e, y - 0.55f * c}, {x + e, y + c},
                                      {x - e, y + c}}};
  p.polyline(page, true, s);
  // The closed outline cuts the top right corner with a slant; this line and the next add the two
  // inner edges of the fold.
  p.line({x + 0.33f * c, y - c}, {x + 0.33f * c, y - 0.55f * c}, s);
  p.line({x + 0.33f * c, y - 0.55f * c}, {x + e, y - 0.55f * c}, s);
  p.line({x - 0.55f * e, y + 0.05f * c}, {x + 0.55f * e, y + 0.05f * c}, s);
  p.line({x - 0.55f * e, y + 0.45f * c}, {x + 0.55f * e, y + 0.45f * c}, s);
}

void paint_icon(ui::Painter& p, std::uint8_t kind, ui::Rgba colour, float x, float y) {
  const ui::Stroke s = stroke(1.3f, colour);
  switch (kind) {
    case 0:
      paint_document_glyph(p, colour, x, y, 5.5f);
      return;
    case 1:
      // The page is smaller and moved left to leave room for the thicker slanted stroke at its
      // lower right.
      paint_document_glyph(p, colour, x - 1.5f, y, 5.0f);
      p.line({x + 0.5f, y + 3.5f}, {x + 6, y - 2}, stroke(1.8f, colour));
      return;
    case 2: {
      p.rect(ui::Rect{{x - 6.25f, y - 5}, {x + 6.25f, y + 5}}, 2.0f, ui::kNoFill, s);
      const std::array<ui::Vec2, 3> chevron{{{x - 3.5f, y - 2}, {x - 1.2f, y + 0.2f}, {x - 3.5f, y + 2.4f}}};
      p.polyline(chevron, false, s);
      p.line({x + 0.5f, y + 2.4f}, {x + 3.5f, y + 2.4f}, s);
      return;
    }
    case 3:
      ui::paint_search_glyph(p, colour, x, y, 5.5f, 1.3f);
      return;
    case 4: {
      p.circle({x, y}, 5.5f, ui::kNoFill, s);
      p.line({x - 5.5f, y}, {x + 5.5f, y}, s);
      // Steps 0 to 16 make 17 points, the last falling on the first, so the array has to hold 17.
      std::array<ui::Vec2, 17> meridian;
      p.polyline(ellipse_points({x, y}, 0, 16, meridian), true, s);
      return;
    }
    case 5:
      paint_sparkle(p, colour, x, y, 5.5f, 0.0f);
      return;
    default:
      for (float dx : {-4.0f, 0.0f, 4.0f}) p.circle({x + dx, y}, 1.5f, colour, ui::Stroke{});
      return;
  }
}

void paint_small_triangle(ui::Painter& p, ui::Rect rect) {
  const ui::Vec2 c = rect.center();
  const std::array<ui::Vec2, 3> pts{{{c.x - 4, c.y - 2.2f}, {c.x, c.y + 2.2f}, {c.x + 4, c.y - 2.2f}}};
  p.polyline(pts, false, stroke(1.4f, secondary_text_color()));
}

}  // namespace drav::agent
