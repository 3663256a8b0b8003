/*
 * Paints a card's background before its content is laid out, although the height is known only
 * afterwards. CardFrame's constructor draws the fill at the height stored under its id, narrows
 * the layout with a ContentSpan and opens an ImGui group, so whatever is submitted while the
 * object lives lands inside the card. Its destructor measures the group, undoes the narrowing,
 * stores a changed height and asks for another frame. The style passed in supplies both the
 * colours and the margins.
 */
#include "agent/ui/transcript/card_frame.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "agent/ui/helpers/transcript_widgets.h"
#include "drav/ui/repaint.h"
#include "drav/ui/temp_memory.h"

namespace drav::agent {

namespace {

// Zero means not measured yet: the card's first frame shows its content with no fill.
struct FrameHeight {
  float h = 0;
};

ui::Rgba t(ui::Rgba light, ui::Rgba dark) { return ui::themed(light, dark); }

}  // namespace

// Margins run left, right, top, bottom; the first set lies inside the fill, the second outside it.
CardFrameStyle card_frame_style(FrameKind kind) {
  const ui::Rgba standard_fill = t(ui::rgb(255, 255, 255), ui::rgb(22, 22, 22));
  const ui::Stroke standard_stroke{1.0f, t(ui::rgb(216, 217, 220), ui::rgb(30, 30, 30))};
  const ui::Rgba tool_fill = t(ui::rgb(233, 234, 237), ui::rgb(30, 30, 30));
  const ui::Rgba panel_fill = t(ui::rgb(245, 245, 246), ui::rgb(5, 5, 5));
  const ui::Stroke panel_stroke{1.0f, tool_fill};
  switch (kind) {
    // The left margin clears the pulsing bar (17 to 20.5 points in, its edge smoothed half a
    // point further) by a point, so no line of the card starts under it.
    case FrameKind::Approval: return {standard_fill, standard_stroke, 10, {22, 16, 12, 12}, {16, 22, 0, 0}, true};
    case FrameKind::Shell: return {standard_fill, standard_stroke, 10, {12, 12, 8, 8}, {16, 22, 0, 0}, true};
    case FrameKind::File: return {standard_fill, standard_stroke, 10, {14, 14, 12, 12}, {16, 22, 4, 4}, true};
    case FrameKind::Tool: return {tool_fill, {}, 10, {12, 12, 6.5f, 6.5f}, {52, 22, 3, 3}, false};
    case FrameKind::Tasks: return {panel_fill, panel_stroke, 8, {0, 0, 0, 0}, {52, 22, 4, 4}, false};
    case FrameKind::Question: return {panel_fill, panel_stroke, 8, {0, 0, 0, 0}, {16, 22, 0, 0}, false};
    case FrameKind::Summary:
      return {t(ui::rgb(255, 255, 255), ui::rgb(29, 29, 29)), {}, 6, {10, 10, 6, 6}, {14, 14, 0, 0}, false};
    case FrameKind::Notice:
      return {t(ui::rgb(255, 255, 255), ui::rgb(29, 29, 29)), {}, 8, {12, 12, 7, 7}, {16, 22, 0, 0}, false};
    case FrameKind::RuleNote:
      return {t(ui::rgb(247, 248, 250), ui::rgb(18, 18, 18)),
              {1.0f, t(ui::rgb(213, 214, 218), ui::rgb(42, 42, 42))}, 7, {10, 10, 7, 7}, {0, 0, 0, 0}, false};
  }
  return {};
}

void paint_card_frame(ui::Painter& p, const CardFrameStyle& style, ui::Rect r) {
  if (style.shadow) {
    // A soft shadow 2 points down: rings of falling alpha over the 10-point blur.
    const float base = ui::is_light_theme() ? 26.0f : 110.0f;
    constexpr int kRings = 5;
    // The largest ring goes first. In the dark theme ring 5 grows 5 points at alpha 9 and ring 1
    // grows 1 point at alpha 45; they overlap, so the shade deepens toward the card.
    for (int i = kRings; i >= 1; --i) {
      const float grow = 10.0f * static_cast<float>(i) / kRings / 2;
      const ui::Rect sr{{r.min.x - grow, r.min.y + 2 - grow}, {r.max.x + grow, r.max.y + 2 + grow}};
      const float a = base / 255.0f / (kRings + 1) * static_cast<float>(kRings + 1 - i) / 2;
      p.rect(sr, style.radius + grow, ui::Rgba{0, 0, 0, static_cast<std::uint8_t>(a * 255)}, {});
    }
  }
  p.rect(r, style.radius, style.fill, style.stroke);
}

ContentSpan::ContentSpan(float left, float right) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  saved_indent_ = w->DC.Indent.x;
  saved_work_max_ = w->WorkRect.Max.x;
  saved_content_max_ = w->ContentRegionRect.Max.x;
  saved_cursor_x_ = w->DC.CursorPos.x;
  // Later lines start at the indent, so moving the cursor alone would narrow only the first one.
  // With no sideways scroll, a window at x 100 and a left of 116 give 16.
  w->DC.Indent.x = left - w->Pos.x + w->Scroll.x;
  w->DC.CursorPos.x = left;
  w->WorkRect.Max.x = right;
  w->ContentRegionRect.Max.x = right;
}

ContentSpan::~ContentSpan() {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  w->DC.Indent.x = saved_indent_;
  w->WorkRect.Max.x = saved_work_max_;
  w->ContentRegionRect.Max.x = saved_content_max_;
  w->DC.CursorPos.x = w->Pos.x + saved_indent_ - w->Scroll.x;
  (void)saved_cursor_x_;  // the line after the span starts at the indent, not where the span began
}

CardFrame::CardFrame(std::uint32_t id, const CardFrameStyle& style) : id_(id), style_(style) {
  ImGui::Dummy(ImVec2(0, style.outer.top));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float right = ImGui::GetCurrentWindow()->WorkRect.Max.x;
  const float left = at.x;
  fill_.min = {left + style.outer.left, at.y};
  fill_.max.x = std::max(right - style.outer.right, fill_.min.x + 1);
  const float h = ui::temp_get_or_insert(id, FrameHeight{}).h;
  fill_.max.y = at.y + h;
  if (h > 0) {
    auto p = faded_painter();
    paint_card_frame(p, style, fill_);
  }
  top_ = at.y;
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + style.inner.top));
  span_.emplace(fill_.min.x + style.inner.left, fill_.max.x - style.inner.right);
  // For a File card in a column from 100 to 700, the fill spans 116 to 678 and the content 130 to
  // 664, which is 534 wide.
  width_ = std::max(fill_.max.x - style.inner.right - fill_.min.x - style.inner.left, 1.0f);
  ImGui::BeginGroup();
}

CardFrame::~CardFrame() {
  // The group closes before the span is reset because EndGroup puts back the indent BeginGroup
  // saved, which is the narrowed one.
  ImGui::EndGroup();
  const float bottom = ImGui::GetItemRectMax().y + style_.inner.bottom;
  span_.reset();
  FrameHeight& stored = ui::temp_get_or_insert(id_, FrameHeight{});
  const float h = std::max(bottom - top_, 0.0f);
  // Differences up to half a point are ignored, so rounding cannot keep requesting frames.
  if (std::abs(h - stored.h) > 0.5f) {
    stored.h = h;
    ui::request_repaint_after(std::chrono::milliseconds(0));
  }
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, top_ + h));
  ImGui::Dummy(ImVec2(0, style_.outer.bottom));
}

}  // namespace drav::agent
