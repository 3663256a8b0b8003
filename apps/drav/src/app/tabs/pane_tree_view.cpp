/*
 * Draws a pane tree recursively: each split divides its rectangle by its ratio, draws both
 * children, then its divider over them. The geometry functions make no ImGui calls, and the
 * drawing code takes its pane, button and divider positions from them, so hit areas and painted
 * shapes agree. A divider drag writes its ratio straight into the tree, while focus and close
 * requests travel up as pane ids for the caller, so the walk itself adds and removes no nodes.
 */
#include "app/tabs/pane_tree_view.h"

#include <deque>

#include <imgui.h>

#include <cmath>

#include "drav/ui/color.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/painter.h"
#include "app/tabs/pane_draw_env.h"
#include "pane/pane_view.h"
#include "settings/settings_store.h"

namespace drav::app {

// The two parts leave a one-point gap centred on the divider. With x from 0 to 200 and ratio 0.5,
// the first ends at 99.5, the second starts at 100.5 and the divider is at 100.
SplitLayout split_layout(SplitAxis axis, const Rect& r, float ratio) {
  SplitLayout out;
  if (axis == SplitAxis::Horizontal) {
    float p = r.min_x + ratio * (r.max_x - r.min_x);
    out.first = {r.min_x, r.min_y, p - 0.5f, r.max_y};
    out.second = {p + 0.5f, r.min_y, r.max_x, r.max_y};
    out.divider = p;
  } else {
    float p = r.min_y + ratio * (r.max_y - r.min_y);
    out.first = {r.min_x, r.min_y, r.max_x, p - 0.5f};
    out.second = {r.min_x, p + 0.5f, r.max_x, r.max_y};
    out.divider = p;
  }
  return out;
}

void for_each_pane_rect(const PaneTree& tree, const Rect& rect,
                        const std::function<void(const Pane&, const Rect&)>& each) {
  if (const Pane* p = tree.leaf()) {
    each(*p, rect);
    return;
  }
  const PaneSplit* s = tree.split();
  const SplitLayout l = split_layout(s->axis, rect, s->ratio);
  for_each_pane_rect(*s->first, l.first, each);
  for_each_pane_rect(*s->second, l.second, each);
}

// Here vertical describes the line, not the SplitAxis: a vertical line parts panes that sit side
// by side.
Rect divider_hit_rect(bool vertical, const Rect& split, float position) {
  if (vertical) return {position - 3.5f, split.min_y, position + 3.5f, split.max_y};
  return {split.min_x, position - 3.5f, split.max_x, position + 3.5f};
}

std::optional<float> divider_ratio(bool vertical, const Rect& split, float pointer, bool pointer_known) {
  if (!pointer_known || !std::isfinite(pointer)) return std::nullopt;
  float origin = vertical ? split.min_x : split.min_y;
  float extent = vertical ? split.width() : split.height();
  // A minimized window has no extent; dividing by it would store a non-finite ratio for good.
  if (!(extent > 0) || !std::isfinite(extent)) return std::nullopt;
  // For a split from 100 to 500, a pointer at 200 gives 0.25; one at 110 gives 0.025, which the
  // clamp raises to 0.12.
  float ratio = (pointer - origin) / extent;
  if (!std::isfinite(ratio)) return std::nullopt;
  return std::clamp(ratio, kMinSplitRatio, kMaxSplitRatio);
}

Rect close_button_rect(const Rect& pane) {
  return {pane.max_x - 26, pane.min_y + 6, pane.max_x - 26 + 18, pane.min_y + 6 + 18};
}

bool point_in_rect(const Rect& r, float x, float y) {
  return x >= r.min_x && x <= r.max_x && y >= r.min_y && y <= r.max_y;
}

namespace {

ImVec2 v(float x, float y) { return ImVec2(x, y); }

PaneTreeResponse draw_leaf(Pane& pane, std::uint64_t focused, const Rect& rect, const std::string& id,
                           bool allow_close, const PaneDrawer& drawer, std::span<const pane::InputEvent> input) {
  PaneTreeResponse out;
  // The tree path scopes the ids below, so "pane" and "pane_close" stay distinct from pane to
  // pane.
  ImGui::PushID(id.c_str());
  ImGui::SetCursorScreenPos(v(rect.min_x, rect.min_y));
  const bool is_focused = pane.id == focused;
  // ImGui reads a zero child size as "fill what is left", so a collapsed pane is held to at least
  // one point.
  ImGui::BeginChild("pane", v(std::max(rect.width(), 1.0f), std::max(rect.height(), 1.0f)), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
  out.focus_request = drawer ? drawer(pane, rect, ui::accent_color().packed(), is_focused)
                             : pane::draw_pane(pane, rect, ui::accent_color().packed(), is_focused, window_pane_draw_env(input));
  auto* dl = ImGui::GetWindowDrawList();
  // Painted after the pane's content so that it darkens it; the close button comes later and stays
  // undimmed.
  if (!is_focused && settings::settings_snapshot()->dim_inactive_panes)
    dl->AddRectFilled(v(rect.min_x, rect.min_y), v(rect.max_x, rect.max_y), IM_COL32(0, 0, 0, 70));

  const bool agent_shell = pane.agent && pane.agent->shell_command_running;
  // The button is held back while the pane is interactive or its agent runs a shell command, so a
  // close request cannot come from here then.
  if (allow_close && !pane.interactive && !agent_shell) {
    Rect b = close_button_rect(rect);
    const auto mouse = ImGui::GetIO().MousePos;
    ImGui::SetCursorScreenPos(v(b.min_x, b.min_y));
    const bool over_button = point_in_rect(b, mouse.x, mouse.y);
    // The button is submitted only with the pointer over the pane, so it neither shows nor takes
    // clicks on other panes.
    if (point_in_rect(rect, mouse.x, mouse.y) || over_button) {
      bool clicked = ImGui::InvisibleButton("pane_close", v(18, 18));
      bool hovered = ImGui::IsItemHovered();
      ui::DrawListPainter painter(dl);
      if (hovered) {
        auto bg = ui::themed(ui::rgb(0xFB, 0xE3, 0xE5), ui::rgb(0x33, 0x14, 0x16));
        dl->AddRectFilled(v(b.min_x, b.min_y), v(b.max_x, b.max_y), bg.packed(), 4.0f);
      }
      auto cross = hovered ? ui::error_color() : ui::muted_text_color();
      ui::paint_x_glyph(painter, cross, (b.min_x + b.max_x) * 0.5f, (b.min_y + b.max_y) * 0.5f, 3.65625f, 1.3f);
      if (clicked) out.close_request = pane.id;
    }
  }
  ImGui::EndChild();
  ImGui::PopID();
  return out;
}

}  // namespace

DividerDrag split_divider_handle(const std::string& id, const Rect& split, bool vertical, float position) {
  Rect hit = divider_hit_rect(vertical, split, position);
  // The strip overlaps both panes' regions; a child region of its own, submitted after them,
  // keeps it on top so its whole width senses the pointer.
  const ImVec2 size = v(std::max(hit.width(), 1.0f), std::max(hit.height(), 1.0f));
  ImGui::SetCursorScreenPos(v(hit.min_x, hit.min_y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, v(0, 0));
  ImGui::BeginChild(id.c_str(), size, false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
  ImGui::SetCursorScreenPos(v(hit.min_x, hit.min_y));
  ImGui::InvisibleButton("strip", size);
  const bool hovered = ImGui::IsItemHovered();
  const bool active = ImGui::IsItemActive();
  ImGui::EndChild();
  ImGui::PopStyleVar();
  if (hovered || active) ImGui::SetMouseCursor(vertical ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
  auto color = (hovered || active) ? ui::accent_color() : ui::border_color();
  // The child region has ended, so this is the enclosing window's draw list and the line is not
  // clipped to the strip.
  auto* dl = ImGui::GetWindowDrawList();
  if (vertical)
    dl->AddRectFilled(v(position - 0.5f, split.min_y), v(position + 0.5f, split.max_y), color.packed());
  else
    dl->AddRectFilled(v(split.min_x, position - 0.5f), v(split.max_x, position + 0.5f), color.packed());
  DividerDrag out;
  // The zero threshold lets a drag follow from the first movement. The active state holds while
  // the button is down, so the drag goes on when the pointer leaves the strip.
  if (active && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f)) {
    const auto mouse = ImGui::GetIO().MousePos;
    bool known = ImGui::IsMousePosValid(&mouse);
    if (auto r = divider_ratio(vertical, split, vertical ? mouse.x : mouse.y, known)) {
      out.dragged = true;
      out.ratio = *r;
    }
  }
  return out;
}

PaneTreeResponse draw_pane_tree(PaneTree& tree, std::uint64_t focused, const Rect& rect, const std::string& id,
                                bool allow_close, const PaneDrawer& drawer, std::span<const pane::InputEvent> input) {
  if (auto* p = tree.leaf()) return draw_leaf(*p, focused, rect, id, allow_close, drawer, input);
  auto* s = tree.split();
  auto l = split_layout(s->axis, rect, s->ratio);
  // The children's ids are built in one buffer per depth that keeps its room, so a steady
  // layout allocates nothing from frame to frame.
  thread_local std::deque<std::string> id_buffers;
  // Counts the splits being drawn on this thread, and so picks the buffer for each level. A level
  // needs its own because id may be the buffer of the level above.
  thread_local std::size_t depth = 0;
  if (id_buffers.size() <= depth) id_buffers.emplace_back();
  // A deque keeps references to its elements valid when it grows at the end, so child survives
  // deeper calls that add buffers.
  std::string& child = id_buffers[depth];
  ++depth;
  // Ids spell the path from the root: under "t", the first child is "t/0" and that child's second
  // is "t/0/1".
  child.assign(id).append("/0");
  auto a = draw_pane_tree(*s->first, focused, l.first, child, allow_close, drawer, input);
  child.assign(id).append("/1");
  auto b = draw_pane_tree(*s->second, focused, l.second, child, allow_close, drawer, input);
  --depth;
  // A horizontal axis puts the panes left and right, so the line between them is vertical.
  const bool vertical = s->axis == SplitAxis::Horizontal;
  child.assign(id).append(vertical ? "/vdiv" : "/hdiv");
  auto drag = split_divider_handle(child, rect, vertical, l.divider);
  // Both children are already drawn with the old ratio, so the new one shows in the next frame.
  if (drag.dragged) s->ratio = drag.ratio;
  // One request of each kind goes up, and the first subtree wins if both made one.
  return {a.focus_request ? a.focus_request : b.focus_request,
          a.close_request ? a.close_request : b.close_request};
}

}  // namespace drav::app
