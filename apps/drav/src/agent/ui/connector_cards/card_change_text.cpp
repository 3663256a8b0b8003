/*
 * Formats a change and its percentage as one line and draws it, with the arrow and the colour both
 * chosen by the sign of the change alone.
 */
#include "agent/ui/connector_cards/card_change_text.h"

#include <fmt/format.h>

#include "agent/ui/connector_cards/card_format.h"

namespace drav::cards {

std::string change_text(double change, double percent) {
  const char* mark = change > 0 ? "\u2191" : change < 0 ? "\u2193" : "\u2022";
  // Only the plus is added here, as fmt writes a negative percent's minus itself: 2.5 gives
  // "(+2.50 %)", zero "(0.00 %)".
  return fmt::format("{} {}{} ({}{:.2f} %)", mark, change > 0 ? "+" : "", format_card_number(change),
                     percent > 0 ? "+" : "", percent);
}

ui::Rgba change_colour(double change) {
  if (change > 0) return card_positive();
  if (change < 0) return card_negative();
  return card_muted();
}

void card_change_text(CardUi& ui, bool has_change, bool has_percent, double change, double percent, float size) {
  // The line shows both figures, so if either is absent nothing is drawn.
  if (!has_change || !has_percent) return;
  card_styled(ui, change_text(change, percent), ui::proportional_font(size), change_colour(change));
}

}  // namespace drav::cards
