#pragma once
// Rounded frames behind transcript cards and the column that narrows the layout.
#include <cstdint>
#include <optional>

#include "drav/ui/color.h"
#include "drav/ui/painter.h"

namespace drav::agent {

struct Margins {
  float left = 0, right = 0, top = 0, bottom = 0;
};
struct CardFrameStyle {
  ui::Rgba fill;
  ui::Stroke stroke;
  float radius = 0;
  Margins inner, outer;
  bool shadow = false;
};
enum class FrameKind : std::uint8_t { Approval, Shell, File, Tool, Tasks, Question, Summary, Notice, RuleNote };
CardFrameStyle card_frame_style(FrameKind kind);
// The frame's fill and stroke around a content rect, its shadow first (for the painter tests).
void paint_card_frame(ui::Painter& p, const CardFrameStyle& style, ui::Rect fill_rect);

// Narrows the window's content region to [left, right) in screen x for the scope, so that the
// available width and wrapping follow it.
class ContentSpan {
 public:
  ContentSpan(float left, float right);
  ~ContentSpan();
  ContentSpan(const ContentSpan&) = delete;
  ContentSpan& operator=(const ContentSpan&) = delete;

 private:
  float saved_indent_, saved_work_max_, saved_content_max_, saved_cursor_x_;
};

// A card inside a frame: the fill is painted behind the content at the height the content had
// in the last frame (kept under `id`), then the content is measured again.
class CardFrame {
 public:
  CardFrame(std::uint32_t id, const CardFrameStyle& style);
  ~CardFrame();
  CardFrame(const CardFrame&) = delete;
  CardFrame& operator=(const CardFrame&) = delete;
  float content_width() const { return width_; }
  ui::Rect fill_rect() const { return fill_; }

 private:
  std::uint32_t id_;
  CardFrameStyle style_;
  ui::Rect fill_;
  float width_ = 0;
  float top_ = 0;
  std::optional<ContentSpan> span_;
};

}  // namespace drav::agent
