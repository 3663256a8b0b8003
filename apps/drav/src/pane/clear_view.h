#pragma once
// Clearing the pane's block list view, as `clear` and Ctrl+L do at a terminal: the cards
// shown so far leave the view, while the blocks stay in the pane (history, copy).
#include <cstddef>
#include <string_view>

#include "pane/pane.h"

namespace drav::pane {

// `clear` alone or with options only (`clear -x`); a chain such as `clear; ls` has output
// of its own and is an ordinary command.
bool is_clear_command(std::string_view command);

// Takes every block the pane has now out of the view, and the selection in them with it.
void clear_block_view(Pane& pane);

// The index of the first block the view shows.
std::size_t first_shown_block(const Pane& pane);

}  // namespace drav::pane
