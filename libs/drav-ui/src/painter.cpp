/*
 * Draws shapes and text into an ImDrawList, or records them as a list of shapes. In
 * DrawListPainter, lines, circles, rectangles and text first ask for the thread's current replay
 * pass: if there is one they try to reuse kept geometry, and on a miss they paint between
 * begin_fresh and end_fresh. Polylines, polygons and images go straight to the list.
 * RecordingPainter touches no draw list and appends one entry to shapes_ for each call.
 */
#include "drav/ui/painter.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "drav/ui/area.h"
#include "drav/ui/font_atlas.h"
#include "paint_replay_calls.h"

namespace drav::ui {
namespace {

ImVec2 iv(Vec2 v) { return ImVec2(v.x, v.y); }

// ImDrawList paths take a mutable array; small shapes stay on the stack.
template <class Fn>
void with_points(std::span<const Vec2> points, Fn&& fn) {
  // Up to 32 points use the stack array and 33 or more the heap. Either buffer lives only until fn
  // returns, so fn must not keep the pointer.
  constexpr std::size_t kInline = 32;
  ImVec2 stack[kInline];
  ImVector<ImVec2> heap;
  ImVec2* data = stack;
  if (points.size() > kInline) {
    heap.resize(int(points.size()));
    data = heap.Data;
  }
  for (std::size_t i = 0; i < points.size(); ++i) data[i] = iv(points[i]);
  fn(data, int(points.size()));
}

}  // namespace

void DrawListPainter::line(Vec2 a, Vec2 b, Stroke stroke) {
  // Leaving before the replay code means an invisible line takes no slot.
  if (!stroke.visible()) return;
  if (PaintReplay::Impl* run = replay::current()) {
    replay::Call call;
    call.kind = replay::Kind::Line;
    // Every argument that shapes the line must be in geom or col. One left out would let a changed
    // line replay its old geometry.
    call.geom[0] = a.x, call.geom[1] = a.y, call.geom[2] = b.x, call.geom[3] = b.y, call.geom[4] = stroke.width;
    // The packed colour is stored, so whatever pack() applies to the colour is compared as well.
    call.col[0] = pack(stroke.color);
    if (replay::replayed(*run, list_, call)) return;
    const replay::Fresh f = replay::begin_fresh(*run, list_);
    list_->AddLine(iv(a), iv(b), call.col[0], stroke.width);
    // The -1 makes the reserve equal to the vertices actually added.
    replay::end_fresh(*run, list_, call, f, -1);
    return;
  }
  list_->AddLine(iv(a), iv(b), pack(stroke.color), stroke.width);
}

// Not recorded in a replay pass: a Call has room for eight floats, not for a point list of free
// length.
void DrawListPainter::polyline(std::span<const Vec2> points, bool closed, Stroke stroke) {
  if (!stroke.visible() || points.size() < 2) return;
  with_points(points, [&](ImVec2* p, int n) {
    list_->AddPolyline(p, n, pack(stroke.color), closed ? ImDrawFlags_Closed : ImDrawFlags_None,
                       stroke.width);
  });
}

void DrawListPainter::circle(Vec2 center, float radius, Rgba fill, Stroke stroke) {
  // Shared by the recorded and the direct path, so both draw the fill first and the stroke over
  // it.
  const auto paint = [&] {
    if (fill.a > 0) list_->AddCircleFilled(iv(center), radius, pack(fill));
    if (stroke.visible()) list_->AddCircle(iv(center), radius, pack(stroke.color), 0, stroke.width);
  };
  if (PaintReplay::Impl* run = replay::current()) {
    replay::Call call;
    call.kind = replay::Kind::Circle;
    call.geom[0] = center.x, call.geom[1] = center.y, call.geom[2] = radius;
    // An invisible stroke is keyed as width 0 and colour 0, and an invisible fill as colour 0.
    // Changes to a part that isn't drawn therefore don't cause a repaint.
    call.geom[3] = stroke.visible() ? stroke.width : 0.0f;
    call.col[0] = fill.a > 0 ? pack(fill) : 0;
    call.col[1] = stroke.visible() ? pack(stroke.color) : 0;
    if (replay::replayed(*run, list_, call)) return;
    const replay::Fresh f = replay::begin_fresh(*run, list_);
    paint();
    replay::end_fresh(*run, list_, call, f, -1);
    return;
  }
  paint();
}

// Follows the same pattern as circle(), with the rounding as one more value in the key. When
// neither fill nor stroke is visible the call still takes a slot, holding an empty run.
void DrawListPainter::rect(Rect r, float rounding, Rgba fill, Stroke stroke) {
  if (PaintReplay::Impl* run = replay::current()) {
    replay::Call call;
    call.kind = replay::Kind::Rect;
    call.geom[0] = r.min.x, call.geom[1] = r.min.y, call.geom[2] = r.max.x, call.geom[3] = r.max.y;
    call.geom[4] = rounding;
    call.geom[5] = stroke.visible() ? stroke.width : 0.0f;
    call.col[0] = fill.a > 0 ? pack(fill) : 0;
    call.col[1] = stroke.visible() ? pack(stroke.color) : 0;
    if (replay::replayed(*run, list_, call)) return;
    const replay::Fresh f = replay::begin_fresh(*run, list_);
    paint_rect(r, rounding, fill, stroke);
    replay::end_fresh(*run, list_, call, f, -1);
    return;
  }
  paint_rect(r, rounding, fill, stroke);
}

void DrawListPainter::paint_rect(Rect r, float rounding, Rgba fill, Stroke stroke) {
  if (fill.a > 0) list_->AddRectFilled(iv(r.min), iv(r.max), pack(fill), rounding);
  if (stroke.visible())
    list_->AddRect(iv(r.min), iv(r.max), pack(stroke.color), rounding, 0, stroke.width);
}

void DrawListPainter::polygon(std::span<const Vec2> points, Rgba fill, Stroke stroke) {
  // Fewer than three points enclose no area, so nothing is drawn, not even the stroke.
  if (points.size() < 3) return;
  with_points(points, [&](ImVec2* p, int n) {
    // AddConvexPolyFilled expects a convex outline, so the fill of a concave polygon would come
    // out wrong.
    if (fill.a > 0) list_->AddConvexPolyFilled(p, n, pack(fill));
    if (stroke.visible()) list_->AddPolyline(p, n, pack(stroke.color), ImDrawFlags_Closed, stroke.width);
  });
}

void DrawListPainter::text(Vec2 anchor, std::string_view text, FontId font, Rgba color) {
  if (color.a == 0 || text.empty()) return;
  ImFont* f = font_for(font);
  if (!f) return;
  if (PaintReplay::Impl* run = replay::current()) {
    replay::Call call;
    call.kind = replay::Kind::PainterText;
    call.font = f;
    call.size = font.size;
    // The anchor is keyed rather than the final position, which follows from the anchor, font,
    // size and text, all of them in the key. A replay thus skips the measuring in paint_text too.
    call.geom[0] = anchor.x, call.geom[1] = anchor.y;
    call.col[0] = pack(color);
    call.text = text;
    if (replay::replayed(*run, list_, call)) return;
    const replay::Fresh fresh = replay::begin_fresh(*run, list_);
    paint_text(f, anchor, text, font, color);
    // Uses the same bound as the text hook, four vertices for each byte, because AddText reserves
    // for the whole string before it knows which glyphs are visible.
    replay::end_fresh(*run, list_, call, fresh, int(text.size()) * 4);
    return;
  }
  paint_text(f, anchor, text, font, color);
}

// Centres the text on the anchor both ways: text measuring 80 by 16 at anchor (100, 50) starts at
// (60, 42). FLT_MAX and a wrap width of 0 keep it from being cut or wrapped.
void DrawListPainter::paint_text(ImFont* f, Vec2 anchor, std::string_view text, FontId font, Rgba color) {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  ImVec2 size = f->CalcTextSizeA(font.size, FLT_MAX, 0.0f, begin, end);
  ImVec2 pos(anchor.x - size.x * 0.5f, anchor.y - size.y * 0.5f);
  list_->AddText(f, font.size, pos, pack(color), begin, end);
}

// Passing true intersects the new clip with the current one, so a nested clip can only narrow. The
// clip rectangle is part of the replay key, so calls under a changed clip are painted afresh. Each
// push needs a pop_clip.
void DrawListPainter::push_clip(Rect r) { list_->PushClipRect(iv(r.min), iv(r.max), true); }
void DrawListPainter::pop_clip() { list_->PopClipRect(); }

void DrawListPainter::image(Rect r, std::uint64_t texture, Rgba tint) {
  list_->AddImage(ImTextureID(std::intptr_t(texture)), ImVec2(r.min.x, r.min.y), ImVec2(r.max.x, r.max.y),
                  ImVec2(0, 0), ImVec2(1, 1), pack(tint));
}

// Binds to the window that is current now and takes the area opacity at this moment, so get a new
// painter after switching windows.
DrawListPainter window_painter() { return DrawListPainter(ImGui::GetWindowDrawList(), current_area_opacity()); }

void RecordingPainter::line(Vec2 a, Vec2 b, Stroke stroke) { shapes_.emplace_back(LineShape{a, b, stroke}); }
void RecordingPainter::polyline(std::span<const Vec2> points, bool closed, Stroke stroke) {
  // Points are copied into the shape, as the span may not outlive the call; text() copies its
  // string for the same reason.
  shapes_.emplace_back(PolylineShape{{points.begin(), points.end()}, closed, stroke});
}
void RecordingPainter::circle(Vec2 center, float radius, Rgba fill, Stroke stroke) {
  shapes_.emplace_back(CircleShape{center, radius, fill, stroke});
}
void RecordingPainter::rect(Rect r, float rounding, Rgba fill, Stroke stroke) {
  shapes_.emplace_back(RectShape{r, rounding, fill, stroke});
}
void RecordingPainter::polygon(std::span<const Vec2> points, Rgba fill, Stroke stroke) {
  shapes_.emplace_back(PolygonShape{{points.begin(), points.end()}, fill, stroke});
}
void RecordingPainter::text(Vec2 anchor, std::string_view text, FontId font, Rgba color) {
  shapes_.emplace_back(TextShape{anchor, std::string(text), font, color});
}
void RecordingPainter::push_clip(Rect r) {
  clips_.push_back(r);
  shapes_.emplace_back(ClipShape{r, true});
}
// The entry carries the rectangle being closed, or a default Rect when no clip is open, so a pop
// is recorded even without a push.
void RecordingPainter::pop_clip() {
  Rect r = clips_.empty() ? Rect{} : clips_.back();
  if (!clips_.empty()) clips_.pop_back();
  shapes_.emplace_back(ClipShape{r, false});
}

}  // namespace drav::ui
