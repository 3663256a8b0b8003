#pragma once
// The review panel's language bar (enable or retry language support) and the status label
// of its title row. The panel's frame calls them.
#include <optional>
#include <string>

#include "drav/ui/color.h"
#include "drav/ui/painter.h"
#include "review/mod.h"

namespace drav::review {

inline constexpr float kLanguageBarHeight = 30.0f;

std::string language_bar_text(const ReviewPanel& panel);
std::string language_button_label(const ReviewPanel& panel);
float language_button_width(const std::string& label);
ui::Rgba language_bar_text_color(const ReviewPanel& panel);
// "●  " and the server's name; none without a client.
std::optional<std::string> language_status_text(const ReviewPanel& panel);
ui::Rgba language_status_color(const ReviewPanel& panel);

// Draws the bar along the bottom of `panel_rect` while language support is off; a click on its
// button starts the server. Returns the bar's height taken from the rectangle.
float draw_language_bar(ReviewPanel& panel, ui::Rect panel_rect, const std::optional<std::string>& search_path = std::nullopt);
// Draws the status label right-aligned in `title_row`.
void draw_language_status(const ReviewPanel& panel, ui::Rect title_row);

}  // namespace drav::review
