#pragma once
// A small line chart without axes for the market cards.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "agent/ui/connector_cards/card_kit.h"

namespace drav::cards {

enum class Trend { Rising, Falling, Flat };
// Last kept value against the first.
Trend sparkline_trend(double first, double last);
ui::Rgba trend_colour(Trend t);

// Draws the finite values across the full width at `height`; nothing (and no room taken)
// with fewer than two. Returns (minimum, maximum) of what was drawn.
std::optional<std::pair<double, double>> draw_sparkline(CardUi& ui, std::uint64_t id_source,
                                                        std::span<const double> values, float height);

// "↑ +1.50 (+1.23 %)" in the up, down or muted tone; nothing unless both are present.
void card_change_text(CardUi& ui, bool has_change, bool has_percent, double change, double percent, float size);
// The label and its colour.
std::string change_text(double change, double percent);
ui::Rgba change_colour(double change);

}  // namespace drav::cards
