#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "drav/ui/color.h"
#include "drav/ui/font_id.h"

struct ImDrawList;
struct ImFont;

namespace drav::ui {

struct Vec2 {
  float x = 0, y = 0;
  constexpr bool operator==(const Vec2&) const = default;
};
constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }

struct Rect {
  Vec2 min, max;
  constexpr Vec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
  constexpr float width() const { return max.x - min.x; }
  constexpr float height() const { return max.y - min.y; }
  constexpr bool operator==(const Rect&) const = default;
};

// A stroke of width 0 or a transparent colour draws nothing.
struct Stroke {
  float width = 0;
  Rgba color{0, 0, 0, 0};
  constexpr bool operator==(const Stroke&) const = default;
  constexpr bool visible() const { return width > 0 && color.a > 0; }
};

constexpr Rgba kNoFill{0, 0, 0, 0};

// The shapes every icon painter emits. Geometry in points, y down.
class Painter {
 public:
  virtual ~Painter() = default;
  virtual void line(Vec2 a, Vec2 b, Stroke stroke) = 0;
  virtual void polyline(std::span<const Vec2> points, bool closed, Stroke stroke) = 0;
  virtual void circle(Vec2 center, float radius, Rgba fill, Stroke stroke) = 0;
  virtual void rect(Rect r, float rounding, Rgba fill, Stroke stroke) = 0;
  virtual void polygon(std::span<const Vec2> points, Rgba fill, Stroke stroke) = 0;
  // Text centred on the anchor in both directions.
  virtual void text(Vec2 anchor, std::string_view text, FontId font, Rgba color) = 0;
  virtual void push_clip(Rect r) = 0;
  virtual void pop_clip() = 0;
  // A picture uploaded as a texture, stretched over the rectangle, each pixel multiplied by
  // the tint; painters without pictures draw nothing.
  virtual void image(Rect, std::uint64_t, Rgba /*tint*/ = rgb(255, 255, 255)) {}
};

// Paints into a toolkit draw list.
class DrawListPainter final : public Painter {
 public:
  // Every colour's alpha is multiplied by `alpha` (an area's fade).
  explicit DrawListPainter(ImDrawList* list, float alpha = 1.0f) : list_(list), alpha_(alpha) {}
  void line(Vec2 a, Vec2 b, Stroke stroke) override;
  void polyline(std::span<const Vec2> points, bool closed, Stroke stroke) override;
  void circle(Vec2 center, float radius, Rgba fill, Stroke stroke) override;
  void rect(Rect r, float rounding, Rgba fill, Stroke stroke) override;
  void polygon(std::span<const Vec2> points, Rgba fill, Stroke stroke) override;
  void text(Vec2 anchor, std::string_view text, FontId font, Rgba color) override;
  void push_clip(Rect r) override;
  void pop_clip() override;
  void image(Rect r, std::uint64_t texture, Rgba tint = rgb(255, 255, 255)) override;
  ImDrawList* draw_list() const { return list_; }
  float alpha() const { return alpha_; }

 private:
  std::uint32_t pack(Rgba c) const { return alpha_ >= 1.0f ? c.packed() : c.faded(alpha_).packed(); }
  void paint_rect(Rect r, float rounding, Rgba fill, Stroke stroke);
  void paint_text(ImFont* f, Vec2 anchor, std::string_view text, FontId font, Rgba color);
  ImDrawList* list_;
  float alpha_ = 1.0f;
};

// The painter of the current window, faded with the area being built.
DrawListPainter window_painter();

// Keeps every shape, for exact geometry checks.
struct LineShape {
  Vec2 a, b;
  Stroke stroke;
  bool operator==(const LineShape&) const = default;
};
struct PolylineShape {
  std::vector<Vec2> points;
  bool closed = false;
  Stroke stroke;
  bool operator==(const PolylineShape&) const = default;
};
struct CircleShape {
  Vec2 center;
  float radius = 0;
  Rgba fill;
  Stroke stroke;
  bool operator==(const CircleShape&) const = default;
};
struct RectShape {
  Rect rect;
  float rounding = 0;
  Rgba fill;
  Stroke stroke;
  bool operator==(const RectShape&) const = default;
};
struct PolygonShape {
  std::vector<Vec2> points;
  Rgba fill;
  Stroke stroke;
  bool operator==(const PolygonShape&) const = default;
};
struct TextShape {
  Vec2 anchor;
  std::string text;
  FontId font;
  Rgba color;
  bool operator==(const TextShape&) const = default;
};
struct ClipShape {
  Rect rect;
  bool push = true;
  bool operator==(const ClipShape&) const = default;
};
using Shape = std::variant<LineShape, PolylineShape, CircleShape, RectShape, PolygonShape,
                           TextShape, ClipShape>;

class RecordingPainter final : public Painter {
 public:
  void line(Vec2 a, Vec2 b, Stroke stroke) override;
  void polyline(std::span<const Vec2> points, bool closed, Stroke stroke) override;
  void circle(Vec2 center, float radius, Rgba fill, Stroke stroke) override;
  void rect(Rect r, float rounding, Rgba fill, Stroke stroke) override;
  void polygon(std::span<const Vec2> points, Rgba fill, Stroke stroke) override;
  void text(Vec2 anchor, std::string_view text, FontId font, Rgba color) override;
  void push_clip(Rect r) override;
  void pop_clip() override;

  const std::vector<Shape>& shapes() const { return shapes_; }
  void clear() { shapes_.clear(); }
  template <class T>
  std::vector<T> all() const {
    std::vector<T> out;
    for (const Shape& s : shapes_)
      if (const T* t = std::get_if<T>(&s)) out.push_back(*t);
    return out;
  }

 private:
  std::vector<Shape> shapes_;
  std::vector<Rect> clips_;
};

}  // namespace drav::ui
