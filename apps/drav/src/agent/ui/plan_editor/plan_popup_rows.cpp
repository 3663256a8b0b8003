/*
 * Draws the shared pieces of the plan editor's popups, with Dear ImGui doing layout and input and
 * a ui::Painter the pixels. A popup body runs between begin_plan_popup and end_plan_popup, which
 * push and pop the window's styles and ask for follow-up frames while its size is unsettled.
 * Clickable rows and buttons first reserve a rectangle with an invisible button, then paint over
 * it and return this frame's click. Nothing is remembered here between frames; colours are looked
 * up from the theme at each call.
 */
#include "agent/ui/plan_editor/plan_popup_rows.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/plan_editor/plan_insert_menu.h"
#include "drav/ui/color.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/repaint.h"
#include "drav/ui/theme.h"
#include "drav/ui/widgets.h"

namespace drav::agent {

PlanPopupColors plan_popup_colors() {
  const bool light = ui::is_light_theme();
  // The values are positional, in the field order of PlanPopupColors (text, muted, accent, hover),
  // so reordering those fields would silently swap colours.
  return light ? PlanPopupColors{ui::rgb(23, 24, 27), ui::rgb(95, 97, 103), ui::rgb(10, 111, 154), ui::rgb(237, 237, 239)}
               : PlanPopupColors{ui::rgb(230, 230, 230), ui::rgb(155, 155, 155), ui::rgb(31, 167, 216),
                                 ui::rgb(42, 42, 42)};
}

namespace {
ui::Rgba popup_fill() { return ui::themed(ui::rgb(0xFF, 0xFF, 0xFF), ui::rgb(0x1D, 0x1D, 0x1D)); }
ui::Rgba popup_border() { return ui::themed(ui::rgb(0xD5, 0xD6, 0xDA), ui::rgb(0x2A, 0x2A, 0x2A)); }

// A full-width row of the given height that senses clicks and hovering.
struct RowHit {
  ui::Rect r;
  bool clicked = false, hovered = false;
};
// A width of 0 or less means whatever the window has left, but at least 1, because ImGui asserts
// that an invisible button's size is not zero.
float row_width(float width) { return width > 0 ? width : std::max(1.0f, ImGui::GetContentRegionAvail().x); }

RowHit take_row(const char* id, float height, float width) {
  // Read before the button is made, since InvisibleButton moves the cursor on to the next row.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float w = row_width(width);
  RowHit h;
  h.clicked = ImGui::InvisibleButton(id, ImVec2(w, height));
  h.hovered = ImGui::IsItemHovered();
  h.r = {{at.x, at.y}, {at.x + w, at.y + height}};
  return h;
}

// Falls back to the upright font when the current ImGui context has no italic family, so the
// letter still shows.
ui::FontId italic_or_plain(float size) {
  if (ui::has_font_family(ImGui::GetCurrentContext(), ui::FontFamily::Italic)) return {size, ui::FontFamily::Italic};
  return ui::proportional_font(size);
}
}  // namespace

// Leaves four style variables and two colours pushed whatever it returns, and ImGui wants End even
// after Begin gave false. The end call must therefore run also when the body is skipped.
bool begin_plan_popup(const char* name, std::uint64_t salt, ui::Vec2 at) {
  char id[64];
  // ImGui hashes the part after ## as well, so popups of the same name with different salts are
  // separate windows. Of the 64 bytes, a 16-digit salt, the two marks and the terminator leave 45
  // for the name; a longer one would cut into the salt.
  std::snprintf(id, sizeof id, "%s##%llx", name, static_cast<unsigned long long>(salt));
  ImGui::SetNextWindowPos(ImVec2(at.x, at.y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f, 8.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  // With no spacing, n rows are exactly 30 * n points tall, which the callers' list heights count
  // on, and the pointer meets no gap between rows.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, popup_fill().packed());
  ImGui::PushStyleColor(ImGuiCol_Border, popup_border().packed());
  // Appearing does not take the focus, so a field being typed in keeps the keyboard while the
  // popup comes up.
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                      ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoFocusOnAppearing;
  const bool open = ImGui::Begin(id, nullptr, kFlags);
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // Raised on every frame: the window does not take focus when it appears, and a click on the
  // window behind would otherwise bring that one in front of it.
  ImGui::BringWindowToDisplayFront(w);
  // A popup measures itself on the frames it appears in (hidden, or at the size of its first
  // rows): the frames that make it whole follow at once, not at the next input.
  if (w->Appearing || w->HiddenFramesCannotSkipItems > 0 || w->HiddenFramesCanSkipItems > 0 || w->AutoFitFramesX > 0 ||
      w->AutoFitFramesY > 0)
    ui::request_repaint_after(std::chrono::milliseconds(0));
  return open;
}

void end_plan_popup() {
  // Rows that grew this frame size the popup only at the next one: measured as the toolkit
  // will measure them then.
  if (ImGuiWindow* w = ImGui::GetCurrentWindow()) {
    // ContentSizeIdeal still holds what the previous frame's rows measured. If four 30-point rows
    // became five, y is 150 against 120 and one more frame is asked for; once the two agree no
    // frame is requested here. The popup must be the current window at this point, so any child
    // has to be ended first.
    const float x = IM_TRUNC(ImMax(w->DC.CursorMaxPos.x, w->DC.IdealMaxPos.x) - w->DC.CursorStartPos.x);
    const float y = IM_TRUNC(ImMax(w->DC.CursorMaxPos.y, w->DC.IdealMaxPos.y) - w->DC.CursorStartPos.y);
    if (x != w->ContentSizeIdeal.x || y != w->ContentSizeIdeal.y) ui::request_repaint_after(std::chrono::milliseconds(0));
  }
  ImGui::End();
  // The counts match the pushes in begin_plan_popup; change both together, or ImGui's style stacks
  // go out of balance.
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(4);
}

// The painter centres text on its point, so the point moves right by half the measured width: text
// 40 wide at x = 10 is drawn around 30 and spans 10 to 50.
void paint_text_left(ui::Painter& p, float x, float mid_y, std::string_view text, ui::FontId font, ui::Rgba color) {
  p.text({x + ui::text_width(text, font) * 0.5f, mid_y}, text, font, color);
}

void paint_open_in_new(ui::Painter& p, float cx, float cy, ui::Rgba color) {
  const ui::Stroke st{1.4f, color};
  // The outline runs from the middle of the top edge round the left and bottom to halfway up the
  // right edge; the corner left open is where the arrow leaves the box.
  const ui::Vec2 box[] = {{cx, cy - 5.5f}, {cx - 5.5f, cy - 5.5f}, {cx - 5.5f, cy + 5.5f}, {cx + 5.5f, cy + 5.5f},
                          {cx + 5.5f, cy}};
  p.polyline(box, false, st);
  p.line({cx, cy}, {cx + 6.5f, cy - 6.5f}, st);
  const ui::Vec2 head[] = {{cx + 2.0f, cy - 6.5f}, {cx + 6.5f, cy - 6.5f}, {cx + 6.5f, cy - 2.0f}};
  p.polyline(head, false, st);
}

void paint_code_glyph(ui::Painter& p, ui::Vec2 c, ui::Rgba color) {
  const ui::Stroke st{1.5f, color};
  const ui::Vec2 left[] = {{c.x - 3, c.y - 4.5f}, {c.x - 7, c.y}, {c.x - 3, c.y + 4.5f}};
  const ui::Vec2 right[] = {{c.x + 3, c.y - 4.5f}, {c.x + 7, c.y}, {c.x + 3, c.y + 4.5f}};
  p.polyline(left, false, st);
  p.polyline(right, false, st);
}

void paint_insert_entry_icon(ui::Painter& p, const InsertEntry& e, ui::Vec2 c, ui::Rgba color) {
  const ui::Stroke st{1.4f, color};
  // A kind without a case paints nothing, so a new InsertEntryKind needs its icon added here. The
  // heading level does not change the icon.
  switch (e.kind) {
    case InsertEntryKind::Command: {
      const ui::Vec2 chevron[] = {{c.x - 6, c.y - 4}, {c.x - 2, c.y}, {c.x - 6, c.y + 4}};
      p.polyline(chevron, false, st);
      p.line({c.x, c.y + 4.5f}, {c.x + 6, c.y + 4.5f}, st);
      break;
    }
    case InsertEntryKind::Code: paint_code_glyph(p, c, color); break;
    case InsertEntryKind::Embed: paint_open_in_new(p, c.x, c.y, color); break;
    case InsertEntryKind::Heading: p.text(c, "H", ui::bold_font(13.0f), color); break;
    case InsertEntryKind::Text: p.text(c, "T", ui::bold_font(14.0f), color); break;
    case InsertEntryKind::BulletedList:
      for (const float dy : {-4.0f, 0.0f, 4.0f}) {
        p.circle({c.x - 5, c.y + dy}, 1.2f, color, ui::Stroke{});
        p.line({c.x - 2, c.y + dy}, {c.x + 6, c.y + dy}, st);
      }
      break;
    case InsertEntryKind::NumberedList: p.text(c, "#", ui::bold_font(13.0f), color); break;
    case InsertEntryKind::TodoList: {
      p.rect({{c.x - 5.5f, c.y - 5.5f}, {c.x + 5.5f, c.y + 5.5f}}, 2.0f, ui::kNoFill, st);
      const ui::Vec2 tick[] = {{c.x - 2.8f, c.y}, {c.x - 0.6f, c.y + 2.4f}, {c.x + 3.2f, c.y - 2.4f}};
      p.polyline(tick, false, st);
      break;
    }
    case InsertEntryKind::Divider:
      p.line({c.x - 6, c.y - 2.5f}, {c.x + 6, c.y - 2.5f}, st);
      p.line({c.x - 6, c.y + 2.5f}, {c.x + 6, c.y + 2.5f}, st);
      break;
  }
}

bool plan_entry_row(const InsertEntry& entry, bool selected, float width) {
  char id[24];
  // Kind and level together make the id, so headings stay apart by level, but two rows with the
  // same pair in one window would collide. The longest form, entry_255_255, takes 14 of the 24
  // bytes.
  std::snprintf(id, sizeof id, "entry_%u_%u", unsigned(entry.kind), unsigned(entry.level));
  const RowHit h = take_row(id, 30.0f, width);
  const PlanPopupColors c = plan_popup_colors();
  auto p = ui::window_painter();
  // Selection and hovering look the same, so two rows can be lit at once.
  if (selected || h.hovered) p.rect(h.r, 5.0f, c.hover, ui::Stroke{});
  const float mid = h.r.center().y;
  paint_insert_entry_icon(p, entry, {h.r.min.x + 16.0f, mid}, c.accent);
  paint_text_left(p, h.r.min.x + 36.0f, mid, insert_entry_label(entry), ui::proportional_font(13.5f), c.text);
  return h.clicked;
}

void plan_status_row(std::string_view text, float width) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // A Dummy takes up a row's space but has no id and senses no click.
  ImGui::Dummy(ImVec2(row_width(width), 30.0f));
  auto p = ui::window_painter();
  paint_text_left(p, at.x + 10.0f, at.y + 15.0f, text, ui::proportional_font(13.0f), plan_popup_colors().muted);
}

bool plan_drive_object_row(std::string_view name, std::string_view kind_label, float width) {
  // The id is the same for every object, so a caller drawing several rows must push an id of its
  // own around each, as draw_drive_object_rows does.
  const RowHit h = take_row("drive_object", 30.0f, width);
  const PlanPopupColors c = plan_popup_colors();
  auto p = ui::window_painter();
  if (h.hovered) p.rect(h.r, 5.0f, c.hover, ui::Stroke{});
  const float mid = h.r.center().y;
  paint_open_in_new(p, h.r.min.x + 16.0f, mid, c.accent);
  const ui::FontId kind_font = ui::proportional_font(11.5f);
  const float kw = ui::text_width(kind_label, kind_font);
  paint_text_left(p, h.r.max.x - 8.0f - kw, mid, kind_label, kind_font, c.muted);
  const ui::FontId name_font = ui::proportional_font(13.5f);
  // The name gets what the kind label, the 36 points up to the text and two 8-point gaps leave
  // over. In a 280-point row with a 50-point label that is 178: the name ends by 214 and the label
  // starts at 222. A row too narrow gives 0, not a negative width.
  const float room = std::max(0.0f, h.r.width() - kw - 36.0f - 16.0f);
  paint_text_left(p, h.r.min.x + 36.0f, mid, truncate_to_width(name, name_font, room), name_font, c.text);
  return h.clicked;
}

// Paints only the hover background; the caller draws its glyph into the returned rectangle
// afterwards, so that it lands on top. The width is passed on unchecked and must not be zero.
PlanToolbarButton plan_toolbar_button(const char* id, float width) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  PlanToolbarButton b;
  b.clicked = ImGui::InvisibleButton(id, ImVec2(width, 28.0f));
  b.hovered = ImGui::IsItemHovered();
  b.rect = {{at.x, at.y}, {at.x + width, at.y + 28.0f}};
  if (b.hovered) ui::window_painter().rect(b.rect, 4.0f, plan_popup_colors().hover, ui::Stroke{});
  return b;
}

void paint_letter_glyph(ui::Painter& p, char letter, ui::Vec2 c, ui::Rgba color) {
  const char text[2] = {letter, 0};
  const std::string_view t(text, 1);
  const ui::FontId font = letter == 'B'   ? ui::bold_font(16.0f)
                          : letter == 'I' ? italic_or_plain(16.0f)
                                          : ui::proportional_font(16.0f);
  p.text(c, t, font, color);
  const float half = ui::text_width(t, font) * 0.5f;
  if (letter == 'S') p.line({c.x - half - 1, c.y}, {c.x + half + 1, c.y}, ui::Stroke{1.3f, color});
  if (letter == 'U') p.line({c.x - half - 1, c.y + 7.0f}, {c.x + half + 1, c.y + 7.0f}, ui::Stroke{1.3f, color});
}

void paint_link_glyph(ui::Painter& p, ui::Vec2 c, ui::Rgba color) {
  const ui::Stroke st{1.5f, color};
  // Two rounded outlines of 9 by 6 whose centres lie 6.4 apart sideways, so they overlap by 2.6
  // points like links of a chain.
  for (const ui::Vec2 m : {ui::Vec2{c.x - 3.2f, c.y + 1.6f}, ui::Vec2{c.x + 3.2f, c.y - 1.6f}})
    p.rect({{m.x - 4.5f, m.y - 3.0f}, {m.x + 4.5f, m.y + 3.0f}}, 3.0f, ui::kNoFill, st);
}

}  // namespace drav::agent
