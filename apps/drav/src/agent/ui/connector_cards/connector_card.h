#pragma once
// The entry point the transcript offers every tool result to: a JSON object whose `kind` is
// a known connector kind becomes a compact card.
#include <cstdint>
#include <span>
#include <string_view>

#include "drav/core/clock.h"

namespace drav::ui {
class Painter;
}

namespace drav::cards {

// The known kinds, in table order.
std::span<const std::string_view> card_kinds();
// The family prefix ("gh", "vc", "av", "st", "sh") of a known kind; empty when not known.
std::string_view known_card_prefix(std::string_view kind);

// Draws the card into the current window and returns true, or draws and lays out nothing and
// returns false. `painter` and `clock` replace the window's painter and the system clock.
bool draw_connector_card(std::uint64_t card_id, std::string_view result_text, ui::Painter* painter = nullptr,
                         const core::Clock* clock = nullptr);

// The parsed results of recent cards are kept by card, text length and hash. The cache is
// also emptied whenever the connector catalogue is replaced (sign-out, disconnect, a new
// registry), so parsed connector data goes with the sign-in.
void clear_connector_card_cache();
std::size_t connector_card_cache_size();

}  // namespace drav::cards
