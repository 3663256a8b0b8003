#pragma once
// Small widgets and texts the pane's views share with the agent pane.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drav/ui/painter.h"

namespace drav::pane {

// "just now", "1 min ago", "5 mins ago", "2 hrs ago", "1 day ago", "2 weeks ago".
std::string format_relative_age(std::chrono::system_clock::time_point stamp,
                                std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

struct OutsideConversationCounts {
  std::uint64_t other_accounts_conversations = 0;  // a
  std::uint64_t other_accounts = 0;                // n
  std::uint64_t signed_out = 0;                    // b
  std::uint64_t legacy = 0;                        // c
  std::uint64_t total() const { return other_accounts_conversations + signed_out + legacy; }
};
// The one sentence about conversations kept on this device outside the signed-in account.
std::optional<std::string> pluralized_count_text(const OutsideConversationCounts& counts, bool signed_in);

// A 12 pt text tooltip while the rectangle is hovered.
void show_text_tooltip(const ui::Rect& rect, std::string_view text);

// A full-screen area behind a popup: true when it is clicked, or hovered while pressed.
bool backdrop_area(std::string_view id);

// The list under a text-valued drop-down: one selectable row per (value, label).
void dropdown_option_list(const std::vector<std::pair<std::string, std::string>>& choices, std::string& current);

// A label and a drop-down selector whose popup body is `body`.
void labeled_dropdown(std::string_view label, std::string_view current_text, const std::function<void()>& body);

}  // namespace drav::pane
