#pragma once
// The two notices floating just above a pane's prompt: the drop hint and the pane toast.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "pane/pane.h"

namespace drav::pane {

inline constexpr std::chrono::milliseconds kDropHintShownFor{2500};
inline constexpr std::chrono::seconds kToastShownFor{4};

// Whole milliseconds from `since` to `now` (0 when `now` is earlier).
std::int64_t elapsed_ms(std::chrono::steady_clock::time_point since, std::chrono::steady_clock::time_point now);

// Expires the hint (too old, or the prompt's text changed) or shows it above `box_top_left`.
// True while shown.
bool show_drop_hint(Pane& pane, float box_left, float box_top, bool text_changed,
                    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// Expires the toast after 4 whole seconds or shows it with its bottom-left 6 pt above the anchor.
bool draw_pane_toast(std::uint64_t pane_id, std::optional<PaneNotice>& toast, float anchor_x, float anchor_y,
                     std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace drav::pane
