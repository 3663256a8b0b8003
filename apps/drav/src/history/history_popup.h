#pragma once
// The history popup that both prompt boxes open above themselves: past commands, shell history
// and recent prompts in three tabs, newest at the bottom.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "agent/state/composer_state.h"
#include "drav/ui/painter.h"

namespace drav::history {

using agent::HistoryEntry;
using agent::HistoryPopupState;
using agent::kHistoryLastRow;

// Once per frame while open: takes its keys before the prompt's editor sees them, draws above
// `anchor` and gives the chosen entry's text in the frame it is chosen.
std::optional<std::string> show_history_popup(HistoryPopupState& state, ui::Rect anchor, std::uint64_t seed);

// Sets the entries and opens on the All tab with the newest row selected.
void open_history_popup(HistoryPopupState& state, std::vector<HistoryEntry> entries);

// The heights of the list and of the preview below it for `rows` visible rows of `tab`.
struct HistoryPanelHeights {
  float list = 0, preview = 0;
};
HistoryPanelHeights history_panel_heights(unsigned tab, std::size_t rows);

// The text kept within `width` points: at most max(width / 6.9, 6) characters, "…" last when cut.
std::string elide_to_width(std::string_view text, float width);
// "5 mins ago" and the like for a Unix time; empty for 0, "just now" under a minute or ahead.
std::string format_time_ago(std::uint64_t unix_secs, std::uint64_t now_secs);
std::string format_time_ago(std::uint64_t unix_secs);

}  // namespace drav::history
