#pragma once
// Small shared pieces of the side panels, menus and cards: one-line text, hover fades, the
// sparkle, star and chevron painters, section headings, the phone hand-off menu row and the account avatar.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "agent/ui/helpers/text_fit.h"
#include "drav/ui/color.h"
#include "drav/ui/painter.h"

namespace drav::app {

using agent::flatten_to_one_line;

// Linear per channel on 0..255, rounded to the nearest integer.
ui::Rgba lerp_colour(ui::Rgba a, ui::Rgba b, float t);

// A value in [0, 1] that follows a bool linearly over `seconds`, kept per widget id.
// The clock is injectable so tests step time exactly.
float hover_fade(unsigned id, bool on, float seconds);
void set_fade_clock(std::function<double()> clock);  // empty restores the toolkit's clock
void reset_fades();

// The agent star: eight points, outer at r, inner at 0.38 r, the first straight up.
void paint_agent_star(ui::Painter& p, ui::Vec2 centre, float radius, ui::Rgba colour);
// Text anchored left at x and centred vertically on cy.
void paint_text_left(ui::Painter& p, float x, float cy, std::string_view text, ui::FontId font, ui::Rgba colour);
// Whether a press of Escape is among this frame's input events, whoever has the focus.
bool escape_pressed_this_frame();
// A transparent layer over the whole window, in front, that takes the click closing a menu or
// popup: true when the primary or secondary button (and the middle one when asked) pressed it.
bool popup_click_catcher(const char* id, bool middle_too = false);
// A downward chevron in the secondary text colour.
void paint_small_triangle(ui::Painter& p, ui::Rect r);
// The composer's branch glyph at a scale, in a colour.
void paint_branch_glyph_scaled(ui::Painter& p, ui::Rgba colour, float cx, float cy, float scale);

// Full width by 22, the text at 9.5 in the secondary colour, 12 in from the left.
void paint_section_heading(const char* text);

// The "Continue on my phone…" row; true only for a click while no reason is shown.
bool draw_continue_on_phone_item(const char* id, const std::optional<std::string>& reason, float width);

// The account's initials, one or two upper-case characters, "?" when nothing gives one.
std::string account_initials(std::string_view display_name, std::string_view email);
// A circle in the background colour with the text centred on it in white.
void draw_account_avatar(float text_size, ui::Rect r, std::string_view text, ui::Rgba background);

}  // namespace drav::app
