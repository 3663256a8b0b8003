#pragma once
// The account pages' colours, cards and form controls: captions, text boxes (plain and masked),
// the check box, the "coming soon" pill and the profile avatar.
#include <string>
#include <string_view>

#include "app/settings_view/widgets.h"
#include "drav/ui/color.h"

namespace drav::app {

namespace account_colour {
ui::Rgba strong();
ui::Rgba weak();
ui::Rgba accent();
ui::Rgba error();
ui::Rgba form_error();
ui::Rgba card_fill();
ui::Rgba card_border();
ui::Rgba value_fill();
ui::Rgba value_border();
}  // namespace account_colour

// A card: 18 points inside on every side (or `margin`), corners 8, a 1-point border; the
// content is laid out at `width` − 2 × margin and followed by 10 points of space. Cards may hold
// framed rows.
void account_card_begin(float width, float margin = 18);
void account_card_end(float width, float margin = 18);
template <class F>
void account_card(float width, F&& content) {
  account_card_begin(width);
  content(width - 36);
  account_card_end(width);
}

void account_gap_v(float h);
void account_text(std::string_view text, float size, ui::Rgba colour, bool bold = false, float wrap = 0);

// The caption above a field: 11.5-point weak text, then 3 points.
void field_caption(std::string_view text);
// A single-line box width × 32 with the hint shown while empty.
ControlResponse form_text_edit(std::string_view id, std::string& text, std::string_view hint, float width);
// As form_text_edit, every character masked while `masked`.
ControlResponse password_text_field(std::string_view id, std::string& text, std::string_view hint, bool masked,
                                    float width);
// A labelled box: 8 points, the caption, 2 points, the box (two rows when multi-line).
ControlResponse labeled_text_field(std::string_view caption, std::string& text, bool multiline);
// The check box drawn by the page; a click flips `value` and reports true.
bool settings_checkbox(std::string_view label, bool& value);
// A dashed, non-clickable placeholder "{label} · coming soon".
void coming_soon_pill(std::string_view label);
// The account's circle with its initials, `size` square.
void profile_avatar(std::string_view name, float size);

// Overwrites the toolkit's copy of the text being edited when it belongs to a masked box.
void wipe_masked_edit_state();

}  // namespace drav::app
