#pragma once
// The review panel's language bar (enable or retry language support) and the status label
// of its title row. The panel's frame calls them.
#include <optional>
#include <string>
#include <string_view>

#include "drav/ui/color.h"
#include "drav/ui/painter.h"
#include "review/mod.h"

namespace drav::review {

inline constexpr float kLanguageBarHeight = 30.0f;

// A text in two pieces, drawn one after the other, so a frame joins (and allocates) nothing.
struct TwoPieces {
  std::string_view first;
  std::string_view second;
  std::string joined() const { return std::string(first) + std::string(second); }
};
// "✱ Language support is not currently enabled for <folder>", or "✱ " and the status.
TwoPieces language_bar_text(const ReviewPanel& panel);
// "Enable " or "Retry " and the project's server label.
TwoPieces language_button_label(const ReviewPanel& panel);
// 6.6 points per byte of the label plus 24.
float language_button_width(const TwoPieces& label);
ui::Rgba language_bar_text_color(const ReviewPanel& panel);
// "●  " and the server's name; none without a client.
std::optional<std::string> language_status_text(const ReviewPanel& panel);
ui::Rgba language_status_color(const ReviewPanel& panel);

// Draws the bar along the bottom of `panel_rect` while language support is off; a click on its
// button starts the server. Returns the bar's height taken from the rectangle.
float draw_language_bar(ReviewPanel& panel, ui::Rect panel_rect, const std::optional<std::string>& search_path = std::nullopt);
// Draws the status label right-aligned in `title_row`, 12 in from its right edge; nothing when
// it does not fit.
void draw_language_status(const ReviewPanel& panel, ui::Rect title_row);

}  // namespace drav::review
