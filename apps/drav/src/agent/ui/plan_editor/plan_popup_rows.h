#pragma once
// The small widgets the plan editor's popups are made of: the popup frame, insert-menu and
// Drive rows, and the selection toolbar's buttons and glyphs.
#include <cstdint>
#include <string_view>

#include "drav/ui/painter.h"

namespace drav::agent {

struct InsertEntry;

struct PlanPopupColors {
  ui::Rgba text, muted, accent, hover;
};
PlanPopupColors plan_popup_colors();

// A floating popup at a fixed place, above everything, without decoration or saved settings.
// Always pair with end_plan_popup; draws the body when it returns true.
bool begin_plan_popup(const char* name, std::uint64_t salt, ui::Vec2 at);
void end_plan_popup();

// Text whose left edge is x, centred on mid_y.
void paint_text_left(ui::Painter& p, float x, float mid_y, std::string_view text, ui::FontId font, ui::Rgba color);
// The open-in-new icon of a Drive object, centred on (cx, cy).
void paint_open_in_new(ui::Painter& p, float cx, float cy, ui::Rgba color);
// The line icon of an insert entry centred on c.
void paint_insert_entry_icon(ui::Painter& p, const InsertEntry& entry, ui::Vec2 c, ui::Rgba color);

// Rows take the full available width and are 30 points tall; the buttons 28 points tall.
// width 0: the available width.
bool plan_entry_row(const InsertEntry& entry, bool selected, float width = 0);
void plan_status_row(std::string_view text, float width = 0);
bool plan_drive_object_row(std::string_view name, std::string_view kind_label, float width = 0);
struct PlanToolbarButton {
  bool clicked = false, hovered = false;
  ui::Rect rect;
};
PlanToolbarButton plan_toolbar_button(const char* id, float width);
void paint_letter_glyph(ui::Painter& p, char letter, ui::Vec2 c, ui::Rgba color);
void paint_link_glyph(ui::Painter& p, ui::Vec2 c, ui::Rgba color);
// Two angle chevrons, the Code entry's and the toolbar's code button's.
void paint_code_glyph(ui::Painter& p, ui::Vec2 c, ui::Rgba color);

}  // namespace drav::agent
