// Drawing of the vertical tab sidebar, its view options popup, the row details card and the
// pill tooltip. Decisions come from vertical_tabs.cpp; this file lays out and reports.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "app/tabs/agent_panes.h"
#include "app/chrome/panel_parts.h"
#include "app/settings_view/widgets.h"
#include "app/sidebar/vertical_tabs.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/ui/fonts.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/widgets.h"

namespace drav::app {

using ui::Rgba;
using ui::rgb;
using ui::themed;
using ui::Vec2;

namespace {

constexpr const char* kRenameId = "##vt_rename";

ImVec2 iv(Vec2 v) { return ImVec2(v.x, v.y); }
ImVec2 iv(float x, float y) { return ImVec2(x, y); }
ui::Rect rect_of(const ScreenRect& r) { return ui::Rect{{r.min_x, r.min_y}, {r.max_x, r.max_y}}; }

Rgba panel_bg() { return themed(rgb(0xF0, 0xF1, 0xF2), rgb(0x11, 0x11, 0x11)); }

// Only geometry is tested, so a window lying on top does not turn this false; vertical_tab_row
// adds IsWindowHovered for that. The right and bottom edges are exclusive, so a point on the edge
// shared by two touching rectangles belongs to one of them.
bool mouse_in(const ui::Rect& r) {
  const ImVec2 m = ImGui::GetIO().MousePos;
  return m.x >= r.min.x && m.x < r.max.x && m.y >= r.min.y && m.y < r.max.y;
}

// An invisible clickable square at an absolute position; the layout cursor is left alone.
bool square_button(const char* id, ui::Rect r, bool* hovered, bool on_press = false) {
  const ImVec2 saved = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(iv(r.min));
  ImGui::SetNextItemAllowOverlap();
  // By default ImGui reports the click when the mouse is released over the button; PressedOnClick
  // moves that to the press.
  const bool clicked = ImGui::InvisibleButton(id, iv(r.width(), r.height()),
                                              on_press ? ImGuiButtonFlags(ImGuiButtonFlags_PressedOnClick) : ImGuiButtonFlags(0));
  *hovered = ImGui::IsItemHovered();
  // The button leaves no room behind it, so callers reserve that themselves: the filter bar and
  // segmented_picker with a Dummy, the row with its own full-size button.
  ImGui::SetCursorScreenPos(saved);
  return clicked;
}

void paint_filter_magnifier(ui::Painter& p, ui::Rect box, Rgba c) {
  const Vec2 m = box.center() - Vec2{1.0f, 1.0f};
  const ui::Stroke st{1.3f, c};
  p.circle(m, 4.0f, ui::kNoFill, st);
  const float d = std::numbers::sqrt2_v<float> / 2.0f;
  // The handle runs down the diagonal from the rim, 4 from the centre, to 7.5. Scaled by d, about
  // 0.707, the offsets go from 2.83 to 5.30 on both axes.
  p.line(m + Vec2{4.0f * d, 4.0f * d}, m + Vec2{7.5f * d, 7.5f * d}, st);
}

void paint_sliders_glyph(ui::Painter& p, Vec2 c, Rgba colour) {
  const ui::Stroke st{1.3f, colour};
  p.line(Vec2{c.x - 7.0f, c.y - 3.0f}, Vec2{c.x + 7.0f, c.y - 3.0f}, st);
  p.line(Vec2{c.x - 7.0f, c.y + 3.0f}, Vec2{c.x + 7.0f, c.y + 3.0f}, st);
  // The knobs come after the rails because their fill hides the stretch of line beneath them.
  p.circle(Vec2{c.x + 3.0f, c.y - 3.0f}, 2.6f, panel_bg(), st);
  p.circle(Vec2{c.x - 3.0f, c.y + 3.0f}, 2.6f, panel_bg(), st);
}

void paint_warning_triangle(ui::Painter& p, Vec2 m, Rgba c) {
  const ui::Stroke st{1.4f, c};
  const std::array<Vec2, 3> tri{Vec2{m.x, m.y - 5.0f}, Vec2{m.x - 4.75f, m.y + 4.0f}, Vec2{m.x + 4.75f, m.y + 4.0f}};
  p.polyline(tri, true, st);
  p.line(Vec2{m.x, m.y - 1.75f}, Vec2{m.x, m.y + 1.25f}, st);
  p.circle(Vec2{m.x, m.y + 2.75f}, 0.8f, c, ui::Stroke{});
}

struct FilterBarResult {
  VerticalTabsAction action;
  bool options_clicked = false;
  ui::Rect options_rect;
};

FilterBarResult vertical_tabs_filter_bar(VerticalTabsState& state) {
  FilterBarResult out;
  auto p = ui::window_painter();
  const ImGuiStyle& style = ImGui::GetStyle();
  const float avail = ImGui::GetContentRegionAvail().x;
  const ImVec2 row = ImGui::GetCursorScreenPos();
  const float row_h = 20.0f;

  // Search glyph, 2 before the field.
  ui::Rect glyph{{row.x, row.y + 2.0f}, {row.x + 16.0f, row.y + 18.0f}};
  paint_filter_magnifier(p, glyph, ui::muted_text_color());
  const FilterBarLayout layout = filter_bar_layout(avail, style.ItemSpacing.x);
  const float field_w = layout.field_width;
  {
    ui::FontScope f(ui::proportional_font(12.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4.0f, 2.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::strong_text_color().packed());
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, ui::muted_text_color().packed());
    const float fh = ImGui::GetFrameHeight();
    // The field's height follows the font and padding pushed above, so it is centred in the row: a
    // field 18 high would start 1 below the row's top.
    ImGui::SetCursorScreenPos(iv(row.x + layout.field_x, row.y + (row_h - fh) * 0.5f));
    ui::text_field("vt_filter", state.filter, "Filter tabs…", false, field_w);
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar();
  }
  float x = row.x + layout.options_x;
  // Options button.
  out.options_rect = ui::Rect{{x, row.y}, {x + 20.0f, row.y + 20.0f}};
  bool hovered = false;
  if (state.options_open)
    p.rect(out.options_rect, 3.0f, themed(rgb(0xE4, 0xE5, 0xE8), rgb(0x34, 0x34, 0x34)), ui::Stroke{});
  // Acts on the press, so the press that opens the popup is not a press outside it.
  if (square_button("vt_sliders", out.options_rect, &hovered, true)) {
    state.options_open = !state.options_open;
    out.options_clicked = true;
  }
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  paint_sliders_glyph(p, out.options_rect.center(), state.options_open ? ui::strong_text_color() : ui::muted_text_color());
  x = row.x + layout.plus_x;
  // New-session button.
  ui::Rect plus{{x, row.y}, {x + 20.0f, row.y + 20.0f}};
  if (square_button("vt_plus", plus, &hovered))
    out.action = vertical_tabs_action::OpenNewSessionMenu{plus.min.x, plus.max.y + 4.0f};
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ui::paint_plus_glyph(p, hovered ? ui::strong_text_color() : ui::muted_text_color(), plus.center().x,
                       plus.center().y, 6.5f, 1.3f);
  // The parts above were placed absolutely. Going back to the start and submitting one Dummy makes
  // the whole bar count as a single item 20 high.
  ImGui::SetCursorScreenPos(row);
  ImGui::Dummy(ImVec2(avail, row_h));
  return out;
}

// Submits one invisible button for the whole row, paints over it, then lets the close button or
// the row's gestures choose the action. An empty result means nothing was asked for. While this
// row is being renamed it returns early, with the field in place of the title, details and close
// button.
VerticalTabsAction vertical_tab_row(const TabRowInfo& row, VerticalTabsState& state, const TabSettings& settings,
                                    RenameBox& rename, float width) {
  VerticalTabsAction out;
  const bool expanded = settings.density == Density::Expanded;
  const float h = expanded ? 68.0f : 52.0f;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const ui::Rect R{{top.x, top.y}, {top.x + width, top.y + h}};
  const ui::Rect I{{R.min.x + 6.0f, R.min.y + 2.0f}, {R.max.x - 6.0f, R.max.y - 2.0f}};
  const float cy = I.center().y;
  // Expanded detail lines step by 15.5, so the title at cy - 15.5 and two lines at cy and cy +
  // 15.5 are centred on the row. Compact pairs the title at cy - 9 with a line at cy + 9.
  const float title_y = expanded ? cy - 15.5f : cy - 9.0f;

  // PushID takes an int, so the pane id goes in as two halves; otherwise ids that differ only in
  // the upper half would collide. Each return path has to pop both.
  ImGui::PushID(int(row.pane_id));
  ImGui::PushID(int(row.pane_id >> 32));
  // Without this the row's button, submitted first, would keep the hover, and the close button
  // laid over it could not be hovered or clicked.
  ImGui::SetNextItemAllowOverlap();
  ImGui::InvisibleButton("##row", iv(R.width(), R.height()),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                             ImGuiButtonFlags_MouseButtonMiddle);
  // Hover comes from the rectangle and not from the row's button, since the close button takes the
  // item hover when the mouse is over it. The flag keeps the row hovered while a mouse button is
  // held on an item.
  const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) && mouse_in(R);
  if (hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    state.hovered_pane = row.pane_id;
  }
  auto p = ui::window_painter();

  const RowBackground bg = row_background(row, hovered);
  if (bg.fill) p.rect(I, 4.0f, *bg.fill, ui::Stroke{});
  if (bg.outline) p.rect(I, 4.0f, ui::kNoFill, ui::Stroke{1.0f, *bg.outline});

  // Icon.
  const Vec2 ic{I.min.x + 9.0f + 12.0f, expanded ? cy - 10.5f : cy};
  p.circle(ic, 12.0f, themed(rgb(0xE4, 0xE5, 0xE8), rgb(0x28, 0x28, 0x28)), ui::Stroke{});
  if (!row.is_agent) {
    p.text(ic, ">_", ui::monospace_font(13.2f), row.is_focused ? ui::strong_text_color() : ui::muted_text_color());
    if (row.state == 1) p.circle(Vec2{ic.x + 12.0f - 2.0f, ic.y - 12.0f + 2.0f}, 3.0f, ui::accent_color(), ui::Stroke{});
  } else {
    paint_agent_star(p, ic, 6.24f, agent_star_colour(row));
    if (auto badge = agent_badge_colour(row.state)) {
      // The badge sits 8 right of and 8 below the icon's centre; its border in the panel fill
      // colour sets it apart from the disc it overlaps.
      const Vec2 bc{ic.x + 12.0f - 4.0f, ic.y + 12.0f - 4.0f};
      p.rect(ui::Rect{{bc.x - 3.5f, bc.y - 3.5f}, {bc.x + 3.5f, bc.y + 3.5f}}, 2.0f, *badge,
             ui::Stroke{1.5f, ui::panel_fill_color()});
    }
  }
  // Text starts 8 past the disc, which is 9 + 12 + 12 + 8 = 41 from the left of the inner
  // rectangle.
  const float x0 = ic.x + 12.0f + 8.0f;

  if (rename.target && *rename.target == row.pane_id && rename.text) {
    ui::FontScope f(ui::proportional_font(12.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::strong_text_color().packed());
    const float fw = I.max.x - 10.0f - x0;
    const float fh = ImGui::GetFrameHeight();
    const ImVec2 saved = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(iv(x0, cy - std::min(11.0f, fh * 0.5f)));
    // The id is built ahead of the field, from "##field" under kRenameId, so that the activation
    // finds the input submitted below. It has to agree with the ids that ui::text_field makes.
    if (rename.focus_request) {
      ImGui::PushID(kRenameId);
      const ImGuiID field = ImGui::GetID("##field");
      ImGui::PopID();
      ImGui::ActivateItemByID(field);
    }
    const auto r = ui::text_field(kRenameId, *rename.text, {}, false, fw);
    // Leaving the field in any way ends the rename, not just submitting it. IsItemDeactivated
    // looks at the last item, so nothing may be submitted between it and the field.
    if (r.submitted || ImGui::IsItemDeactivated()) rename.finished = true;
    ImGui::SetCursorScreenPos(saved);
    ImGui::PopStyleColor();
    ImGui::PopID();
    ImGui::PopID();
    return out;
  }

  // Marker and title.
  const RowMarker marker = row_marker(row);
  if (marker == RowMarker::NeedsYou) p.circle(Vec2{x0 + 5.0f, title_y}, 3.6f, ui::success_color(), ui::Stroke{});
  if (marker == RowMarker::Failed) paint_warning_triangle(p, Vec2{x0 + 5.0f, title_y}, ui::error_color());
  // A marker is centred 5 into the text column and the triangle reaches 4.75 further, so moving
  // the title by 15 leaves about 5 between them.
  const float tx = marker == RowMarker::None ? x0 : x0 + 15.0f;
  const bool badge = shows_count_badge(row, settings);
  paint_text_left(p, tx, title_y, row_title_line(row, settings.primary_info, hovered, badge), ui::proportional_font(12.0f),
            ui::strong_text_color());

  if (badge) {
    const float bw = count_badge_width(row.pane_count);
    // The badge ends 26 from the inner right edge and the close button starts at 22, which keeps 4
    // between them.
    const ui::Rect b{{I.max.x - 26.0f - bw, cy - 17.0f}, {I.max.x - 26.0f, cy - 2.0f}};
    p.rect(b, 4.0f, ui::chip_fill_color(), ui::Stroke{1.0f, ui::border_color()});
    p.text(b.center(), std::to_string(row.pane_count), ui::monospace_font(9.5f), ui::muted_text_color());
  }

  // Detail lines.
  const auto lines = row_detail_lines(row, settings);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The compact position does not depend on i, so that density has room for one detail line; a
    // second would land on top of the first.
    const float ly = expanded ? title_y + 15.5f * float(i + 1) : title_y + 18.0f;
    float lx = x0;
    // The branch line is recognised by comparing its text, so this must happen before the text is
    // cut. Its glyph moves the text 11 to the right, and the width limit below shrinks by the same
    // amount through lx.
    if (row.branch && lines[i].text == *row.branch) {
      paint_branch_glyph_scaled(p, lines[i].colour, x0 + 4.0f, ly, 0.7f);
      lx = x0 + 11.0f;
    }
    // Cut by characters, then to the row's room: wide letters (a long branch name) stay inside.
    const ui::FontId font = ui::proportional_font(11.0f);
    const std::string text =
        agent::truncate_to_width(truncate_with_ellipsis(lines[i].text, detail_char_limit(hovered)), font, I.max.x - 8.0f - lx);
    paint_text_left(p, lx, ly, text, font, lines[i].colour);
  }

  // Close button.
  bool in_close = false;
  bool close_clicked = false;
  // With a last_session of 2 there is no close button, in_close stays false and the whole row
  // answers to the gestures below.
  if (row.last_session != 2) {
    const ui::Rect cb{{I.max.x - 22.0f, cy - 9.0f}, {I.max.x - 4.0f, cy + 9.0f}};
    bool close_hovered = false;
    ImGui::PushID("vrow_close");
    // The button is submitted even when its cross is not painted, so ImGui can follow a press from
    // its start to its release.
    close_clicked = square_button("##x", cb, &close_hovered);
    ImGui::PopID();
    // The close button fires on release, but the gestures below fire on the press. Without this
    // test, pressing the cross would already act on the row before close_clicked turns true.
    in_close = mouse_in(cb);
    if (close_hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (hovered || close_hovered || in_close) {
      if (close_hovered) {
        p.rect(cb, 3.0f, themed(rgb(0xFB, 0xE3, 0xE5), rgb(0x33, 0x14, 0x16)), ui::Stroke{});
        ui::paint_x_glyph(p, ui::error_color(), cb.center().x, cb.center().y, 3.36375f, 1.3f);
        show_tooltip_below(ScreenRect{cb.min.x, cb.min.y, cb.max.x, cb.max.y}, close_button_tooltip(row.last_session));
      } else {
        ui::paint_x_glyph(p, ui::muted_text_color(), cb.center().x, cb.center().y, 3.36375f, 1.3f);
      }
    }
    if (close_clicked) out = vertical_tabs_action::ClosePane{row.pane_id};
  }

  // Row gestures.
  if (hovered && !close_clicked && !in_close) {
    RowClicks c;
    c.double_click = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    c.secondary = ImGui::IsMouseClicked(ImGuiMouseButton_Right);
    c.middle = ImGui::IsMouseClicked(ImGuiMouseButton_Middle);
    c.primary = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    // ImGui also counts the second press of a double click as a click, so double_click and primary
    // are both set in that frame and row_click_action has to choose between them.
    auto a = row_click_action(row, c, R.max.x, R.min.y);
    if (!std::holds_alternative<std::monostate>(a)) out = a;
  }
  // The card is a window of its own, begun and ended inside the row. ImGui then returns to the
  // row's window, so the two pops below still match their pushes.
  if (hovered && settings.show_details_on_hover) show_tab_row_details(R.max.x + 6.0f, R.min.y, row);
  ImGui::PopID();
  ImGui::PopID();
  return out;
}

// Shared between show_tab_view_options, which writes it while the popup is drawn, and
// view_options_area_rect. It is empty until the first popup and keeps the last rectangle after the
// popup closes, so it does not tell whether the popup is open.
std::optional<ScreenRect>& last_popup_rect() {
  static std::optional<ScreenRect> r;
  return r;
}

}  // namespace

// True only in the frame in which the left, right or middle button goes down, never while one is
// held. With max_x at 200, a press at x = 200 is outside and one at 199 is inside.
bool pressed_outside(const ScreenRect& r) {
  const ImGuiIO& io = ImGui::GetIO();
  bool pressed = false;
  for (int b = 0; b < 3; ++b) pressed |= ImGui::IsMouseClicked(b);
  if (!pressed) return false;
  const ImVec2 m = io.MousePos;
  return !(m.x >= r.min_x && m.x < r.max_x && m.y >= r.min_y && m.y < r.max_y);
}

std::optional<ScreenRect> view_options_area_rect() { return last_popup_rect(); }

// Draws the background, the filter bar, the rows and then the popup, and returns at most one
// action per call. A later source replaces an earlier one: rows override the bar, and a changed
// setting overrides both.
VerticalTabsAction draw_vertical_tabs(const ScreenRect& panel, const std::vector<TabRowInfo>& rows,
                                      VerticalTabsState& state, TabSettings& settings, RenameBox& rename) {
  VerticalTabsAction out;
  bool any_split = false, any_branch = false;
  // Taken over all rows before filtering, so typing in the filter does not change the notes in the
  // popup.
  for (const auto& r : rows) {
    any_split |= r.pane_count >= 2;
    any_branch |= r.branch.has_value();
  }
  auto p = ui::window_painter();
  p.rect(rect_of(panel), 0.0f, panel_bg(), ui::Stroke{});
  p.line(Vec2{panel.max_x - 0.5f, panel.min_y}, Vec2{panel.max_x - 0.5f, panel.max_y}, ui::Stroke{1.0f, ui::border_color()});

  ImGui::PushID("vertical_tabs");
  const ImVec2 saved = ImGui::GetCursorScreenPos();
  // The panel keeps a margin of 8 on each side. The floor of 1 matters because BeginChild reads a
  // size of 0 as all the remaining room.
  const float content_w = std::max(1.0f, panel.max_x - panel.min_x - 16.0f);
  const float content_h = std::max(1.0f, panel.max_y - panel.min_y - 16.0f);
  ImGui::SetCursorScreenPos(iv(panel.min_x + 8.0f, panel.min_y + 8.0f));
  ImGui::BeginGroup();
  ImGui::PushItemWidth(content_w);
  // With no vertical spacing the explicit Dummy gaps are the only ones. The horizontal value is
  // kept because the filter bar passes it to filter_bar_layout.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
  // The bar measures the available width, so give it a child of the content width.
  ImGui::BeginChild("vt_bar", ImVec2(content_w, 20.0f), false,
                    ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  FilterBarResult bar = vertical_tabs_filter_bar(state);
  ImGui::EndChild();
  if (!std::holds_alternative<std::monostate>(bar.action)) out = bar.action;
  ImGui::Dummy(ImVec2(0.0f, 6.0f));

  // Runs after the bar, so text typed in this frame already affects the order. The result holds
  // indices into rows.
  const std::string lowered = core::to_lower(state.filter);
  const auto order = sidebar_row_order(rows, lowered);
  // The 26 taken off is the bar's 20 plus the gap of 6, so the list ends at the bottom margin.
  ImGui::BeginChild("vt_rows", ImVec2(content_w, std::max(1.0f, content_h - 26.0f)), false,
                    ImGuiWindowFlags_NoBackground);
  // Measured inside the child, so the width of a vertical scrollbar is already taken off.
  const float row_w = ImGui::GetContentRegionAvail().x;
  for (std::size_t i : order) {
    auto a = vertical_tab_row(rows[i], state, settings, rename, row_w);
    if (!std::holds_alternative<std::monostate>(a)) out = a;
    ImGui::Dummy(ImVec2(0.0f, 3.0f));
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::PopItemWidth();
  ImGui::EndGroup();
  ImGui::SetCursorScreenPos(saved);
  ImGui::PopID();

  // options_open is read after the bar has run, so a press on the options button shows or hides
  // the popup in the same frame.
  if (state.options_open) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float x = view_options_popup_x(bar.options_rect.min.x, vp->Pos.x, vp->Pos.x + vp->Size.x);
    if (show_tab_view_options(x, bar.options_rect.max.y + 5.0f, settings, any_split, any_branch))
      out = vertical_tabs_action::SettingsChanged{};
    if (escape_pressed_this_frame()) {
      // Locking the key for this frame keeps other ImGui key checks from also acting on the Escape
      // that closes the popup.
      ImGui::SetKeyOwner(ImGuiKey_Escape, ImGui::GetID("vt_view_options"), ImGuiInputFlags_LockThisFrame);
      state.options_open = false;
    }
    // The press that opens the popup lands on the options button, outside the popup's rectangle.
    // Without the options_clicked test it would set options_open to true in the bar and back to
    // false here. The rectangle is current because the popup was drawn just above.
    if (auto r = view_options_area_rect(); r && pressed_outside(*r) && !bar.options_clicked) state.options_open = false;
  }
  return out;
}

// Reserves a strip 28 high, then lays one button per segment over it. True means value was
// changed; pressing the selected segment reports nothing.
bool segmented_picker(int& value, const std::vector<Segment>& segments) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  ImGui::Dummy(ImVec2(w, 28.0f));
  auto p = ui::window_painter();
  p.rect(ui::Rect{{pos.x, pos.y}, {pos.x + w, pos.y + 28.0f}}, 4.0f, themed(rgb(0xEC, 0xED, 0xF0), rgb(0x28, 0x28, 0x28)),
         ui::Stroke{});
  bool changed = false;
  // With a width of 165 and two segments, each gets (165 - 8) / 2 = 78.5, so the second runs from
  // 82.5 to 161. The maximum avoids dividing by zero for an empty list.
  const float sw = (w - 8.0f) / float(std::max<std::size_t>(1, segments.size()));
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Segment& s = segments[i];
    const ui::Rect r{{pos.x + 4.0f + float(i) * sw, pos.y + 4.0f}, {pos.x + 4.0f + float(i + 1) * sw, pos.y + 24.0f}};
    // The height is part of the id because two pickers can share a window, as "View as" and
    // "Density" do, and their segment numbers both start at 0.
    const std::string id = "seg" + std::to_string(int(pos.y)) + "_" + std::to_string(i);
    bool hovered = false;
    const bool clicked = square_button(id.c_str(), r, &hovered);
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const bool selected = s.value == value;
    Rgba face;
    if (selected) {
      p.rect(r, 3.0f, themed(rgb(0xFF, 0xFF, 0xFF), rgb(0x48, 0x48, 0x48)), ui::Stroke{});
      face = themed(rgb(0x1F, 0x23, 0x29), rgb(0xEC, 0xEC, 0xEC));
    } else {
      if (hovered) p.rect(r, 3.0f, ui::hover_fill_color(), ui::Stroke{});
      face = themed(rgb(0x6B, 0x70, 0x79), rgb(0xA9, 0xA9, 0xA9));
    }
    const Vec2 c = r.center();
    switch (s.face) {
      case SegmentFace::Text: p.text(c, s.label, ui::proportional_font(14.0f), face); break;
      case SegmentFace::Lines:
        for (float dy : {-4.3f, 0.0f, 4.3f})
          p.line(Vec2{c.x - 6.65f, c.y + dy}, Vec2{c.x + 6.65f, c.y + dy}, ui::Stroke{1.3f, face});
        break;
      case SegmentFace::Grid:
        // Squares of 5.6 starting at -6.7 and 1.1 cover -6.7 to 6.7, which centres the grid with a
        // gap of 2.2.
        for (auto [dx, dy] : std::array<std::pair<float, float>, 4>{{{-6.7f, -6.7f}, {1.1f, -6.7f}, {-6.7f, 1.1f}, {1.1f, 1.1f}}})
          p.rect(ui::Rect{{c.x + dx, c.y + dy}, {c.x + dx + 5.6f, c.y + dy + 5.6f}}, 1.4f, ui::kNoFill,
                 ui::Stroke{1.2f, face});
        break;
    }
    if (clicked && !selected) {
      value = s.value;
      changed = true;
    }
  }
  return changed;
}

bool option_choice(int& value, int choice, const char* label) {
  // The check item must stay the first operand: that call draws it, so the other order would make
  // the chosen item vanish from the list.
  if (!popup_check_item(value == choice, label).clicked || value == choice) return false;
  value = choice;
  return true;
}

namespace {

// Passes an enum through the int-based picker. The field is written only on a change, and the
// value is one of the segments' own.
template <class E>
bool pick(E& field, const std::vector<Segment>& segs) {
  int v = int(field);
  if (!segmented_picker(v, segs)) return false;
  field = E(v);
  return true;
}

template <class E>
bool choose(E& field, E choice, const char* label) {
  int v = int(field);
  if (!option_choice(v, int(choice), label)) return false;
  field = E(v);
  return true;
}

// The controls are joined with |= and not with ||, which would skip, and so not draw, the controls
// after the first change.
bool tab_view_options_popup(TabSettings& s, bool any_split, bool any_branch) {
  bool changed = false;
  popup_section_title("View as");
  changed |= pick(s.view_as, {{int(ViewAs::Panes), SegmentFace::Text, "Panes"}, {int(ViewAs::Tabs), SegmentFace::Text, "Tabs"}});
  if (!any_split) {
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    popup_note_label("Applies once a session is split.");
    popup_separator(10.0f);
  } else {
    popup_separator(13.3f);
  }
  // Reads view_as after the picker above may have changed it, so this section appears or goes in
  // the same frame.
  if (s.view_as == ViewAs::Tabs) {
    popup_section_title("Tab item");
    changed |= choose(s.tab_item, TabItem::FocusedSession, "Focused session");
    changed |= choose(s.tab_item, TabItem::Summary, "Summary");
    popup_separator(8.0f);
  }
  popup_section_title("Density");
  changed |= pick(s.density, {{int(Density::Compact), SegmentFace::Lines, ""}, {int(Density::Expanded), SegmentFace::Grid, ""}});
  popup_separator(13.3f);
  popup_section_title("Pane title as");
  changed |= choose(s.primary_info, PrimaryInfo::Command, "Command / Conversation");
  changed |= choose(s.primary_info, PrimaryInfo::WorkingDirectory, "Working Directory");
  changed |= choose(s.primary_info, PrimaryInfo::Branch, "Branch");
  popup_separator(8.0f);
  popup_section_title("Additional metadata");
  changed |= choose(s.compact_subtitle, PrimaryInfo::Branch, "Branch");
  changed |= choose(s.compact_subtitle, PrimaryInfo::WorkingDirectory, "Working Directory");
  if (!any_branch) {
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    popup_note_label("No repo: Branch shows the directory.");
    popup_separator(10.0f);
  } else {
    popup_separator(8.0f);
  }
  ImGui::Dummy(ImVec2(0.0f, 8.7f));
  changed |= popup_check_toggle(s.show_details_on_hover, "Show details on hover");
  ImGui::Dummy(ImVec2(0.0f, 8.0f));
  return changed;
}

// A floating window with its own frame colours; the caller ends it.
bool begin_floating(const char* id, float x, float y, float width, Rgba fill, Rgba border, float rounding,
                    ImVec2 padding, bool inputs) {
  ImGui::SetNextWindowPos(ImVec2(x, y));
  // A height of 0 makes ImGui fit the window to its contents.
  ImGui::SetNextWindowSize(ImVec2(width, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, fill.packed());
  ImGui::PushStyleColor(ImGuiCol_Border, border.packed());
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                           ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove;
  // Without inputs the mouse passes through, so the details card cannot take the hover from the
  // row that shows it.
  if (!inputs) flags |= ImGuiWindowFlags_NoInputs;
  const bool open = ImGui::Begin(id, nullptr, flags);
  // Done on each call, so the window begun last is in front: the options popup, drawn after the
  // rows, covers a details card.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  return open;
}

// Must follow every begin_floating, even one that returned false, because ImGui needs End after
// each Begin. The counts match the two colours and four style variables pushed there.
void end_floating() {
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(4);
}

}  // namespace

bool show_tab_view_options(float x, float y, TabSettings& settings, bool any_split, bool any_branch) {
  bool changed = false;
  if (begin_floating("##vt_view_options", x, y, 197.0f, ui::card_fill_color(),
                     themed(rgb(0xDC, 0xDD, 0xE0), rgb(0x1C, 0x1C, 0x1C)), 4.0f, ImVec2(16.0f, 0.0f), true)) {
    // The popup's width of 197 less 16 of padding on each side.
    ImGui::PushItemWidth(165.0f);
    changed = tab_view_options_popup(settings, any_split, any_branch);
    ImGui::PopItemWidth();
    const ImGuiWindow* w = ImGui::GetCurrentWindow();
    // Recorded before End, while the popup is still the current window, for the outside-press test
    // in draw_vertical_tabs.
    last_popup_rect() = ScreenRect{w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y};
  }
  end_floating();
  return changed;
}

void show_tab_row_details(float x, float y, const TabRowInfo& row) {
  // The row's top is part of the id, so rows at different heights get separate windows, each with
  // its own fitted height.
  const std::string id = "##vt_details_" + std::to_string(int(y));
  if (begin_floating(id.c_str(), x, y, 260.0f, ui::card_fill_color(), ui::border_color(), 6.0f,
                     ImVec2(10.0f, 10.0f), false)) {
    // The wrap position is relative to the window: the 240 is the card's 260 less 10 of padding on
    // each side.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 240.0f);
    auto text = [](const std::string& s, float size, Rgba c) {
      ui::FontScope f(ui::proportional_font(size));
      ImGui::PushStyleColor(ImGuiCol_Text, c.packed());
      // Takes the text as it is, so a percent sign in a title or folder is not read as a format.
      ImGui::TextUnformatted(s.c_str());
      ImGui::PopStyleColor();
    };
    text(row.title, 12.5f, ui::strong_text_color());
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    auto card_row = [&](const char* label, const std::string& value) {
      text(label, 10.0f, ui::muted_text_color());
      ImGui::SameLine(0.0f, 6.0f);
      text(value, 11.0f, ui::strong_text_color());
      ImGui::Dummy(ImVec2(0.0f, 4.0f));
    };
    card_row("Directory", row.folder);
    if (row.branch) card_row("Branch", *row.branch);
    ImGui::Dummy(ImVec2(0.0f, 2.0f));
    const StatusWord w = row_details_status(row);
    text(w.text, 10.5f, w.colour);
    ImGui::PopTextWrapPos();
  }
  end_floating();
}

void show_tooltip_below(const ScreenRect& anchor, std::string_view text) {
  const ui::FontId font = ui::proportional_font(12.5f);
  // Leaves 11 on each side of the text; a text 80 wide gives a pill 102 wide.
  const float pw = ui::text_width(text, font) + 22.0f;
  const float left = tooltip_pill_left(anchor, pw);
  const float top = anchor.max_y + 6.0f;
  // The foreground list is drawn above all windows and is not clipped by the scrolling row list
  // the anchor lies in.
  ui::DrawListPainter p(ImGui::GetForegroundDrawList());
  p.rect(ui::Rect{{left, top}, {left + pw, top + 26.0f}}, 6.0f, themed(rgb(0x24, 0x26, 0x2B), rgb(0xB9, 0xBD, 0xBA)),
         ui::Stroke{});
  paint_text_left(p, left + 11.0f, top + 13.0f, text, font, themed(rgb(0xF0, 0xF1, 0xF2), rgb(0x22, 0x26, 0x28)));
}

}  // namespace drav::app
