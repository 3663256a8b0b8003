/*
 * Lays out and paints tooltip bubbles, menu rows, shortcut badges and a drop-down. Both tooltip
 * routes measure the text and share one placement function; one hands the rect to a separate area,
 * the other paints it on the foreground draw list. A menu row first submits its ImGui item, then
 * turns the hover into an animated wash and passes that to a painting function that takes no input
 * itself, so it can be called with any painter.
 */
#include "agent/ui/helpers/tooltips.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/floating_areas.h"
#include "drav/ui/temp_memory.h"

namespace drav::agent {
namespace {

float screen_right_edge() {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  return vp->Pos.x + vp->Size.x;
}

}  // namespace

ui::FontId tooltip_font() { return ui::proportional_font(12); }

// With a text width of 80 the bubble is 100 wide. Over an anchor from 0 to 40 it would start at
// -30, so it is moved to 6. On a screen 90 wide, m is -16 and x becomes -5, which lets it overhang
// both edges by the same 5 points.
ui::Rect tooltip_bubble_rect(ui::Rect anchor, float text_width, float screen_right, bool keep_on_screen) {
  const float w = text_width + 20;
  float x = (anchor.min.x + anchor.max.x) / 2 - w / 2;
  const float m = screen_right - w - 6;
  if (m >= 6) x = std::clamp(x, 6.0f, m);
  else x = (m + 6) / 2;
  // The 30 is kTooltipHeight plus the gap of 6, so both branches agree until the anchor is less
  // than 36 points from the top; a change to the height has to be made here too.
  const float y = keep_on_screen ? std::max(anchor.min.y - 30, 6.0f) : anchor.min.y - kTooltipHeight - 6;
  return ui::Rect{{x, y}, {x + w, y + kTooltipHeight}};
}

void show_tooltip_above(ui::Rect anchor, std::string_view text) {
  const float tw = measure_text_width(tooltip_font(), text);
  const ui::Rect r = tooltip_bubble_rect(anchor, tw, screen_right_edge(), false);
  ui::AreaSettings area;
  area.name = "tools_tt_above";
  area.salt = ImHashStr(text.data(), text.size());
  area.order = ui::AreaOrder::Tooltip;
  area.position = r.min;
  area.interactable = false;
  tooltip_above_contents(area, {r.width(), r.height()}, text);
}

void paint_text_tooltip(ui::Painter& p, ui::Rect anchor, std::string_view text, float screen_right) {
  const float tw = measure_text_width(tooltip_font(), text);
  const ui::Rect r = tooltip_bubble_rect(anchor, tw, screen_right, true);
  p.rect(r, 6, tooltip_fill_colour(), ui::Stroke{});
  // The insets are halves of the bubble's own sizes: 10 of the 20 points added to the text width,
  // 12 of kTooltipHeight.
  paint_left(p, r.min.x + 10, r.min.y + 12, text, tooltip_font(), tooltip_text_colour());
}

void show_text_tooltip(ui::Rect anchor, std::string_view text) {
  ui::DrawListPainter p(ImGui::GetForegroundDrawList());
  paint_text_tooltip(p, anchor, text, screen_right_edge());
}

void paint_menu_row(ui::Painter& p, ui::Rect row, float wash, std::string_view label, const MenuIconPainter& icon,
                    std::optional<std::string_view> shortcut, bool enabled) {
  if (wash > 0.01f) p.rect(row, 8, at_strength(ui::themed(ui::rgb(0xEA, 0xEE, 0xF7), ui::rgb(0x30, 0x30, 0x30)), wash),
                           ui::Stroke{});
  const ui::Rgba text_colour = enabled ? primary_text_color() : secondary_text_color();
  const float cy = (row.min.y + row.max.y) / 2;
  float label_x = row.min.x + 12;
  if (icon) {
    icon(p, enabled ? accent_colour() : secondary_text_color(), row.min.x + 20, cy, 0.5f);
    label_x = row.min.x + 38;
  }
  paint_left(p, label_x, cy, label, ui::proportional_font(12.5f), text_colour);
  if (shortcut) paint_shortcut_badge(p, *shortcut, row.max.x - 10, cy);
}

MenuRowResponse menu_item_row(std::string_view row_id, std::string_view label, const MenuIconPainter& icon,
                              std::optional<std::string_view> shortcut, bool enabled) {
  MenuRowResponse out;
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // ImGui asserts on an invisible button of zero width, so a full or very narrow region still
  // yields one point.
  const ImVec2 size(std::max(ImGui::GetContentRegionAvail().x, 1.0f), 26.0f);
  ImGui::PushID(row_id.data(), row_id.data() + row_id.size());
  // Taken while the row's id is pushed, so it equals the button's id and differs between rows; the
  // wash animation below is keyed by it after the pop.
  const ImGuiID row = ImGui::GetID("##row");
  if (enabled) {
    out.clicked = ImGui::InvisibleButton("##row", size);
    out.hovered = ImGui::IsItemHovered();
    if (out.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  } else {
    // A dummy item takes up the same space but has no id, so it can't be clicked or take focus,
    // while its hover can still be read.
    ImGui::Dummy(size);
    out.hovered = ImGui::IsItemHovered();
  }
  ImGui::PopID();
  out.rect = ui::Rect{{pos.x, pos.y}, {pos.x + size.x, pos.y + size.y}};
  // A disabled row reports its hover to the caller but never heads for a wash, because the target
  // also needs `enabled`.
  const float t = ui::animate_bool(ImHashStr("wash", 0, row), enabled && out.hovered, 0.12f);
  ui::DrawListPainter p = ui::window_painter();
  paint_menu_row(p, out.rect, t, label, icon, shortcut, enabled);
  return out;
}

void paint_shortcut_badge(ui::Painter& p, std::string_view text, float right_x, float centre_y) {
  const ui::FontId font = ui::monospace_font(10.5f);
  const float w = measure_text_width(font, text);
  const ui::Rect badge{{right_x - (w + 12), centre_y - 9}, {right_x, centre_y + 9}};
  p.rect(badge, 5, ui::themed(ui::rgb(0xE4, 0xE5, 0xE8), ui::rgb(0x2A, 0x2A, 0x2A)),
         ui::Stroke{1, ui::themed(ui::rgb(0xC9, 0xCB, 0xD0), ui::rgb(0x2A, 0x2A, 0x2A))});
  paint_left(p, badge.min.x + 6, centre_y, text, font, secondary_text_color());
}

bool labeled_dropdown(std::string_view id, std::string_view current_text, float width,
                      const std::function<void()>& contents) {
  // The toolkit wants a terminated preview; a buffer kept across frames allocates once.
  thread_local std::string shown;
  shown.assign(current_text);
  ImGui::PushID(id.data(), id.data() + id.size());
  ImGui::SetNextItemWidth(width > 0 ? width : ImGui::GetContentRegionAvail().x);
  const bool open = ImGui::BeginCombo("##dropdown", shown.c_str());
  // EndCombo may only follow a BeginCombo that returned true, whereas PopID below has to run
  // either way.
  if (open) {
    if (contents) contents();
    ImGui::EndCombo();
  }
  ImGui::PopID();
  return open;
}

}  // namespace drav::agent
