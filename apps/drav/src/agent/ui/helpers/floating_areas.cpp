/*
 * Shows small pieces of interface, each in its own floating area, and returns what the area
 * reported together with any click or hover. Each show function opens the area, adds an item that
 * gives it its size, paints, and closes the area again, so begin_area and end_area must stay
 * paired on every path. The paint functions take a painter and a rect and keep no state.
 */
#include "agent/ui/helpers/floating_areas.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/tooltips.h"
#include "drav/ui/widgets.h"

namespace drav::agent {

// Position and size from the caller are replaced by those of the main viewport; the other settings
// are kept.
BackdropResponse show_click_backdrop(const ui::AreaSettings& settings) {
  BackdropResponse out;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ui::AreaSettings s = settings;
  s.position = {vp->Pos.x, vp->Pos.y};
  s.size = {vp->Size.x, vp->Size.y};
  ui::begin_area(s);
  // Moves the button to the viewport's corner, wherever the area would have placed its first item.
  ImGui::SetCursorScreenPos(vp->Pos);
  ImGui::InvisibleButton("##backdrop", vp->Size);
  out.clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  out.area = ui::end_area();
  return out;
}

PillLook jump_pill_look(bool hovered) {
  // The hover colours are the same in both themes.
  if (hovered) return {ui::rgb(0x02, 0x26, 0xFB), ui::rgb(0xFF, 0xFF, 0xFF)};
  return {ui::themed(ui::premultiplied(247, 247, 247, 247), ui::premultiplied(21, 21, 21, 247)),
          ui::themed(ui::rgb(0x17, 0x18, 0x1B), ui::rgb(0xE6, 0xE6, 0xE6))};
}

void paint_jump_to_latest_pill(ui::Painter& p, ui::Rect r, bool hovered, std::string_view label, ui::FontId font) {
  const PillLook look = jump_pill_look(hovered);
  // The shadow is the same shape one point lower and must be painted first, so that only its lower
  // edge shows.
  p.rect(ui::Rect{{r.min.x, r.min.y + 1}, {r.max.x, r.max.y + 1}}, 13, ui::Rgba{0, 0, 0, 90}, ui::Stroke{});
  p.rect(r, 13, look.fill, ui::Stroke{});
  p.rect(r, 13, ui::kNoFill, ui::Stroke{1, ui::themed(ui::rgb(0xD8, 0xD9, 0xDC), ui::rgb(0x1E, 0x1E, 0x1E))});
  p.text(r.center(), label, font, look.label);
}

PillResponse show_jump_to_latest_pill(const ui::AreaSettings& settings, ui::Vec2 size, std::string_view label,
                                      ui::FontId font) {
  PillResponse out;
  ui::begin_area(settings);
  ImGui::InvisibleButton("##pill", ImVec2(size.x, size.y));
  // True on the frame the button goes down, not when it is released.
  out.clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  out.hovered = ImGui::IsItemHovered();
  if (out.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ui::DrawListPainter p = ui::window_painter();
  // Painted after the button, because its rect and hover state are known only then.
  paint_jump_to_latest_pill(p, ui::last_item_rect(), out.hovered, label, font);
  out.area = ui::end_area();
  return out;
}

ui::AreaResponse show_floating_note_body(const ui::AreaSettings& settings, std::string note, ui::Rgba accent) {
  ui::begin_area(settings);
  const ui::FontId font = ui::proportional_font(10.5f);
  const float w = measure_text_width(font, note);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // Leaves 10 points on each side of the text and 4 above and below, so the note is 18.5 high at
  // this font size.
  const ui::Rect frame{{origin.x, origin.y}, {origin.x + w + 20, origin.y + font.size + 8}};
  ImGui::Dummy(ImVec2(frame.width(), frame.height()));
  ui::DrawListPainter p = ui::window_painter();
  p.rect(frame, 6, ui::themed(ui::rgb(0xFD, 0xE4, 0xF0), ui::rgb(0x2A, 0x14, 0x20)), ui::Stroke{1, at_strength(accent, 0.7f)});
  p.text({frame.min.x + 10 + w / 2, (frame.min.y + frame.max.y) / 2}, note, font, accent);
  return ui::end_area();
}

void paint_tooltip_box(ui::Painter& p, ui::Rect box, std::string_view text) {
  p.rect(box, 6, tooltip_fill_colour(), ui::Stroke{});
  if (text.empty()) return;
  const float w = measure_text_width(tooltip_font(), text);
  // The painter takes the text's centre, so half its width is added to put the left edge 10 points
  // in.
  p.text({box.min.x + 10 + w / 2, (box.min.y + box.max.y) / 2}, text, tooltip_font(), tooltip_text_colour());
}

ui::AreaResponse tooltip_above_contents(const ui::AreaSettings& settings, ui::Vec2 box_size, std::string_view text) {
  ui::begin_area(settings);
  ImGui::Dummy(ImVec2(box_size.x, box_size.y));
  ui::DrawListPainter p = ui::window_painter();
  paint_tooltip_box(p, ui::last_item_rect(), text);
  return ui::end_area();
}

ui::AreaResponse show_model_panel_area(const ui::AreaSettings& settings, float fade, const std::function<void()>& body) {
  // A fade that is not finite counts as fully visible; clamp alone would let NaN through.
  ui::begin_area(settings, std::isfinite(fade) ? std::clamp(fade, 0.0f, 1.0f) : 1.0f);
  ImDrawList* list = ImGui::GetWindowDrawList();
  // The background goes under whatever the body draws, whatever size the body takes.
  list->ChannelsSplit(2);
  // The body draws into the upper channel first, since its size is known only afterwards; the
  // background then goes into channel 0. The body must not split this same draw list, as ImGui
  // does not support nested splits.
  list->ChannelsSetCurrent(1);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  // The group turns all the body's items into one, so the item rect read below covers the whole
  // body.
  ImGui::BeginGroup();
  if (body) body();
  ImGui::EndGroup();
  const ImVec2 end = ImGui::GetItemRectMax();
  list->ChannelsSetCurrent(0);
  ui::DrawListPainter p = ui::window_painter();
  p.rect(ui::Rect{{start.x, start.y}, {end.x, end.y}}, 0,
         ui::themed(ui::rgb(0xFF, 0xFF, 0xFF), ui::rgb(0x1D, 0x1D, 0x1D)), ui::Stroke{});
  list->ChannelsMerge();
  return ui::end_area();
}

}  // namespace drav::agent
