#pragma once
// The pane's block list: drawn from the pane's blocks, with the cards' answers carried out on
// the pane.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "block_view/block_list.h"
#include "pane/pane.h"

namespace drav::pane {

// Carries out one card's action on the pane.
void apply_card_action(Pane& pane, const block_view::CardAction& action);

// A recent-conversation chip clicked this frame gives that conversation's id and flag.
using BlockListDrawn = std::optional<std::pair<std::string, std::uint8_t>>;
BlockListDrawn draw_pane_block_list(Pane& pane, ui::Rgba accent, const block_view::ChordLabel* chord_label = nullptr);

}  // namespace drav::pane
