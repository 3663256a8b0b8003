#pragma once
// The change label of the quote and series rows: mark, signed change and percentage.
#include <string>

#include "agent/ui/connector_cards/card_kit.h"

namespace drav::cards {

// "↑ +1.50 (+1.23 %)" in the up, down or muted tone; nothing unless both are present.
void card_change_text(CardUi& ui, bool has_change, bool has_percent, double change, double percent, float size);
// The label and its colour.
std::string change_text(double change, double percent);
ui::Rgba change_colour(double change);

}  // namespace drav::cards
