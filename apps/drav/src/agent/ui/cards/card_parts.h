#pragma once
// The small pieces the decision and file cards are drawn from: ids, room at the cursor,
// click sensing, left-aligned text, the check mark, and the small shared buttons.
#include <cstdint>
#include <functional>
#include <string_view>

#include "drav/ui/color.h"
#include "drav/ui/font_id.h"
#include "drav/ui/painter.h"
#include "agent/ui/helpers/palette.h"

namespace drav::agent::card_parts {

// The id of a key joined with a conversation salt and an item index.
std::uint32_t item_id(std::string_view key, std::uint64_t salt, std::size_t index);
std::uint32_t sub_id(std::uint32_t parent, std::string_view key);
std::uint32_t sub_id(std::uint32_t parent, std::string_view key, std::size_t n);

// Room of that size at the cursor of the current window.
ui::Rect take_rect(float w, float h);
void space(float h);
// Moves the cursor right by `indent` for the next item only.
void indent_next(float indent);

struct Sense {
  bool hovered = false;
  bool clicked = false;         // a primary click released over it
  bool double_clicked = false;
};
// Makes an already laid-out rect a clickable item under `id`; `hand` shows the pointing hand
// while hovered. Cards stay out of keyboard navigation unless `nav` asks for it.
Sense sense(std::uint32_t id, ui::Rect r, bool hand = true, bool nav = false);

// Tests learn where each sensing item lies (id, rect); none in the program.
void set_sense_observer(std::function<void(std::uint32_t, ui::Rect)> observer);

void text_left(ui::Painter& p, float x, float cy, std::string_view text, ui::FontId font, ui::Rgba colour);
// A wrapping label at the cursor.
void wrapped_label(std::string_view text, ui::FontId font, ui::Rgba colour, float wrap_width);
// Text wrapped at `wrap` with its lines `line_height` apart: how many lines, and painting them
// from a top-left corner in the current window.
int wrapped_line_count(std::string_view text, ui::FontId font, float wrap);
void paint_wrapped_lines(ui::Vec2 top_left, std::string_view text, ui::FontId font, ui::Rgba colour, float wrap,
                         float line_height);
// The same laid out at the cursor.
void spaced_wrapped_label(std::string_view text, ui::FontId font, ui::Rgba colour, float wrap, float line_height);
// A one-line label at the cursor; returns its rect.
ui::Rect label(std::string_view text, ui::FontId font, ui::Rgba colour);

// Two strokes through (−4.65, 0), (−1.65, 3.3) and (5.35, −4) from the centre.
void check_mark(ui::Painter& p, ui::Vec2 centre, ui::Rgba colour, float width = 1.4f);
// A rect with only its top corners rounded, or the bottom ones by another radius.
void rounded_rect(ui::Rect r, float top, float bottom, ui::Rgba fill);

// The compact text button: 24 points high, label + 20 wide, a hover wash, a selected style.
bool wash_button(std::uint32_t id, std::string_view label, bool selected);
// Draws the body while open (no sliding yet); true when drawn.
bool fold_body(std::uint32_t id, bool open, const std::function<void()>& body);
// Eight dots circling 1.1 times a second.
void dot_spinner(ui::Painter& p, ui::Rgba colour, ui::Vec2 centre, float radius, double time);

// The current window's painter with everything faded by `opacity` (a fold's opacity).
ui::DrawListPainter faded_painter(float opacity);

// Theme colours the cards share.
inline ui::Rgba strong() { return primary_text_color(); }
inline ui::Rgba muted() { return secondary_text_color(); }
inline ui::Rgba link() { return accent_colour(); }
inline ui::Rgba success() { return success_colour(); }
inline ui::Rgba error() { return danger_colour(); }
inline ui::Rgba outline() { return outline_colour(); }
inline ui::Rgba selected_fill() { return selected_fill_colour(); }
inline ui::Rgba hover_wash() { return ui::themed(ui::rgb(221, 223, 227), ui::rgb(42, 42, 42)); }
// White on the light theme's fills, near-black on the dark theme's.
inline ui::Rgba ink_on_accent() { return ui::themed(ui::rgb(255, 255, 255), ui::rgb(5, 5, 5)); }

}  // namespace drav::agent::card_parts
