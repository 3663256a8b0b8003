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

}  // namespace drav::cards
