/*
 * Draws small icons and badges through a Painter, and offers two clickable ones built on Dear
 * ImGui. The paint functions only draw: they are placed by a point or a box, and some scale with a
 * size while others use fixed pixel offsets. The buttons first place an invisible square item to
 * learn its rectangle and hover state, then paint centred in it, on the given painter or else on
 * the one from window_painter. They must therefore be called while an ImGui frame is being built.
 */
#include "drav/ui/glyphs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <imgui.h>

namespace drav::ui {
namespace {

Stroke stroke_of(float width, Rgba color) { return Stroke{width, color}; }

float half_width(Rect box) { return (box.max.x - box.min.x) / 2.0f; }

// InvisibleButton requires a size that is not zero. The item queries refer to the last item, so
// they must stay right after it; the click counts on press, not on release.
Response square(std::string_view id, float box_size) {
  ImGui::PushID(id.data(), id.data() + id.size());
  ImGui::InvisibleButton("##square", ImVec2(box_size, box_size));
  Response r;
  r.clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  r.hovered = ImGui::IsItemHovered();
  ImVec2 mn = ImGui::GetItemRectMin(), mx = ImGui::GetItemRectMax();
  r.rect = Rect{{mn.x, mn.y}, {mx.x, mx.y}};
  ImGui::PopID();
  return r;
}

}  // namespace

void paint_x_glyph(Painter& p, Rgba color, float cx, float cy, float s, float w) {
  const Vec2 c{cx, cy};
  p.line(c + Vec2{-s, -s}, c + Vec2{s, s}, stroke_of(w, color));
  p.line(c + Vec2{-s, s}, c + Vec2{s, -s}, stroke_of(w, color));
}

void paint_plus_glyph(Painter& p, Rgba color, float cx, float cy, float s, float w) {
  const Vec2 c{cx, cy};
  p.line(c + Vec2{-s, 0}, c + Vec2{s, 0}, stroke_of(w, color));
  p.line(c + Vec2{0, -s}, c + Vec2{0, s}, stroke_of(w, color));
}

void paint_search_glyph(Painter& p, Rgba color, float cx, float cy, float s, float w) {
  // For s = 10 the ring is centred at (-1.8, -1.8) from the middle with radius 7.2, and the handle
  // runs from about (3.3, 3.3), on the ring at 45 degrees, to (7.7, 7.7).
  const Vec2 lens = Vec2{cx, cy} - Vec2{0.18f * s, 0.18f * s};
  const float r = 0.72f * s;
  p.circle(lens, r, kNoFill, stroke_of(w, color));
  const float d = std::numbers::sqrt2_v<float> / 2.0f;
  const Vec2 start = lens + Vec2{r * d, r * d};
  const Vec2 end = start + Vec2{0.62f * s * d, 0.62f * s * d};
  p.line(start, end, stroke_of(w, color));
}

void paint_copy_glyph(Painter& p, Rgba color, float cx, float cy, float s, float w) {
  const float h = 1.3f * s / 2.0f;
  // For s = 10 the squares have half-side 6.5 and reach 9.9 from the centre; neither is filled, so
  // both outlines show where they overlap.
  for (Vec2 off : {Vec2{0.34f * s, -0.34f * s}, Vec2{-0.34f * s, 0.34f * s}}) {
    const Vec2 m = Vec2{cx, cy} + off;
    p.rect(Rect{m - Vec2{h, h}, m + Vec2{h, h}}, 0.0f, kNoFill, stroke_of(w, color));
  }
}

void paint_info_glyph(Painter& p, Rgba color, float cx, float cy, float s, float w) {
  const Vec2 c{cx, cy};
  p.circle(c, s, kNoFill, stroke_of(w, color));
  // The floor keeps the dot visible under thin strokes: w = 1 gives 0.55, raised to 0.7, while w =
  // 2 gives 1.1.
  p.circle(c + Vec2{0, -0.46f * s}, std::max(0.55f * w, 0.7f), color, Stroke{});
  p.line(c + Vec2{0, -0.1f * s}, c + Vec2{0, 0.5f * s}, stroke_of(w, color));
}

void paint_mic_glyph(Painter& p, bool active, Vec2 c, float s) {
  // The inactive colours are the active ones at alpha 217, already multiplied: 192 * 217 / 255 is
  // about 163. Changing an active colour means recomputing its partner.
  Rgba disc = active ? themed(rgb(192, 39, 44), rgb(224, 85, 85))
                     : themed(premultiplied(163, 33, 37, 217), premultiplied(190, 72, 72, 217));
  p.circle(c, s, disc, Stroke{});
  // Keeps the proportions of an 8.5 square with 1.5 corners in a disc of radius 13.
  const float h = s * 8.5f / 13.0f / 2.0f;
  p.rect(Rect{c - Vec2{h, h}, c + Vec2{h, h}}, s * 1.5f / 13.0f, ink_on_fill_color(), Stroke{});
}

void paint_tick_glyph(Painter& p, Vec2 c) {
  const std::array<Vec2, 3> pts{c + Vec2{-4.5f, 0.5f}, c + Vec2{-1.5f, 3.5f}, c + Vec2{4.5f, -3.5f}};
  p.polyline(pts, false, stroke_of(1.6f, ink_on_fill_color()));
}

void paint_send_split_glyph(Painter& p, float x, float y) {
  const Rgba fill = control_fill_color();
  const Rgba border = control_border_color();
  const Rgba text = themed(rgb(36, 38, 43), rgb(255, 255, 255));
  // x is the left edge and y the middle. The divider at 19.5 splits the 36 width into parts with
  // middles at 9.75 and 27.75, near the two text positions.
  p.rect(Rect{{x, y - 8.5f}, {x + 36.0f, y + 8.5f}}, 4.0f, fill, stroke_of(1.0f, border));
  p.text(Vec2{x + 10.0f, y}, "\u2192", monospace_font(11.0f), text);
  p.line(Vec2{x + 19.5f, y - 5.0f}, Vec2{x + 19.5f, y + 5.0f}, stroke_of(1.0f, border));
  p.text(Vec2{x + 28.0f, y}, "\u2304", monospace_font(9.5f), text);
}

void paint_folder_glyph(Painter& p, Rect b, Rgba color) {
  const float l = b.min.x, t = b.min.y, r = b.max.x, bo = b.max.y;
  const std::array<Vec2, 6> pts{Vec2{l, bo - 1.5f},      Vec2{l, t + 1.5f},   Vec2{l + 5.0f, t + 1.5f},
                                Vec2{l + 6.5f, t + 4.0f}, Vec2{r, t + 4.0f}, Vec2{r, bo - 1.5f}};
  p.polyline(pts, true, stroke_of(1.2f, color));
}

void paint_branch_glyph(Painter& p, Rect b) {
  const Rgba col = success_color();
  const Stroke st = stroke_of(1.2f, col);
  const float l = b.min.x, t = b.min.y, r = b.max.x, bo = b.max.y;
  const float my = b.center().y;
  p.circle(Vec2{l + 2.5f, t + 2.2f}, 1.9f, kNoFill, st);
  p.circle(Vec2{l + 2.5f, bo - 2.2f}, 1.9f, kNoFill, st);
  // The end rings reach 2.2 + 1.9 = 4.1 in from the edges, so the stem starts and stops at 4.4,
  // just past that radius.
  p.line(Vec2{l + 2.5f, t + 4.4f}, Vec2{l + 2.5f, bo - 4.4f}, st);
  p.line(Vec2{l + 3.7f, my + 1.0f}, Vec2{r - 3.0f, t + 4.0f}, st);
  p.circle(Vec2{r - 2.2f, t + 2.2f}, 1.9f, kNoFill, st);
}

void paint_go_badge(Painter& p, Rect b) {
  const Vec2 m = b.center();
  p.circle(m, half_width(b), themed(rgb(10, 92, 116), rgb(0, 173, 216)), Stroke{});
  p.text(m, "Go", proportional_font(6.5f), themed(rgb(255, 255, 255), rgb(6, 42, 51)));
}

void paint_js_badge(Painter& p, Rect b) {
  const Vec2 m = b.center();
  const float r = half_width(b);
  std::array<Vec2, 6> hex;
  for (int i = 0; i < 6; ++i) {
    // Vertex 0 straight up, then every 60 degrees clockwise.
    const float a = (-90.0f + 60.0f * float(i)) * std::numbers::pi_v<float> / 180.0f;
    hex[std::size_t(i)] = m + Vec2{r * std::cos(a), r * std::sin(a)};
  }
  p.polygon(hex, themed(rgb(47, 107, 28), rgb(111, 191, 78)), Stroke{});
  p.text(m, "JS", proportional_font(6.5f), themed(rgb(242, 244, 247), rgb(20, 20, 20)));
}

void paint_r_badge(Painter& p, Rect b) {
  const Vec2 m = b.center();
  p.circle(m, half_width(b), themed(rgb(15, 110, 42), rgb(180, 250, 114)), Stroke{});
  p.text(m, "R", proportional_font(8.0f), themed(rgb(255, 255, 255), rgb(22, 16, 12)));
}

void paint_two_disc_badge(Painter& p, Rect b) {
  const Vec2 m = b.center();
  // The pixel taken off makes room for the shift by -1: a 16-wide box gives r = 7 and a disc from
  // 0 to 14.
  const float r = half_width(b) - 1.0f;
  p.circle(m - Vec2{1, 1}, r, themed(rgb(34, 92, 135), rgb(75, 139, 190)), Stroke{});
  p.circle(m + Vec2{2, 2}, 0.62f * r, themed(rgb(58, 111, 158), rgb(156, 195, 234)), Stroke{});
}

void paint_dir_chip_glyph(Painter& p, Rect b) {
  paint_folder_glyph(p, b, strong_text_color());
}

void paint_close_glyph(Painter& p, Vec2 c, float glyph_size, bool hovered) {
  // The size is scaled down first: 16 gives arms of 4.68 each way, unlike paint_x_glyph, where s
  // is the reach itself.
  const float h = 0.2925f * glyph_size;
  const Rgba col = hovered ? strong_text_color() : muted_text_color();
  p.line(c + Vec2{-h, -h}, c + Vec2{h, h}, stroke_of(1.3f, col));
  p.line(c + Vec2{-h, h}, c + Vec2{h, -h}, stroke_of(1.3f, col));
}

Response icon_button(std::string_view id, Rgba normal, Rgba hover, GlyphPainter glyph,
                     float box_size, float glyph_size, float stroke_width, Painter* painter) {
  Response r = square(id, box_size);
  Rgba color = normal;
  // Equal colours mean a passive icon: no hand cursor, no change.
  if (normal != hover && r.hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    color = hover;
  }
  DrawListPainter fallback = window_painter();
  Painter& p = painter ? *painter : fallback;
  const Vec2 c = r.rect.center();
  // An empty glyph still leaves a working click area. glyph_size becomes the painter's s, so a
  // shape such as paint_x_glyph spans twice that value.
  if (glyph) glyph(p, color, c.x, c.y, glyph_size, stroke_width);
  return r;
}

Response close_button(std::string_view id, float box_size, float glyph_size, Painter* painter) {
  Response r = square(id, box_size);
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  DrawListPainter fallback = window_painter();
  Painter& p = painter ? *painter : fallback;
  paint_close_glyph(p, r.rect.center(), glyph_size, r.hovered);
  return r;
}

}  // namespace drav::ui
