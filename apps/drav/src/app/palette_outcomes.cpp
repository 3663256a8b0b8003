/*
 * Holds the palette's titles and the small decisions behind its commands. The functions work on
 * their arguments and a constant table alone, so they need no window or pane.
 */
#include "app/palette_outcomes.h"

namespace drav::app {

namespace {

// Indexed by the command's numeric value, so the order must follow the enum; leaving a title out
// would shift the later ones and leave an empty one at the end.
constexpr std::array<std::string_view, kPaletteCommandCount> kTitles = {
    "Split Pane Right",        "Split Pane Down",         "Close Pane",
    "New Terminal Tab",        "Next Tab",                "Previous Tab",
    "Toggle Tools Panel",      "Global Search",           "Toggle Vertical Tabs",
    "Open Code Review",        "Agent Runs Dashboard",    "Attach Last Command Output",
    "Continue Last Conversation", "Open Conversation",    "New Agent Chat",
    "Create a Workflow",       "macOS permissions setup", "Export Conversation",
    "Continue on My Phone",    "Connectors",              "Library",
    "Signed-Out Conversations",
};

}  // namespace

std::optional<PaletteCommand> palette_command(std::uint64_t number) {
  if (number >= kPaletteCommandCount) return std::nullopt;
  return static_cast<PaletteCommand>(number);
}

std::string_view palette_command_title(PaletteCommand c) { return kTitles[static_cast<std::size_t>(c)]; }

std::optional<std::size_t> next_tab_index(std::size_t active, std::size_t count) {
  if (count == 0) return std::nullopt;
  // The last tab wraps to the first: tab 2 of 3 gives 3 % 3 = 0.
  return (active + 1) % count;
}

std::optional<std::size_t> previous_tab_index(std::size_t active, std::size_t count) {
  if (count == 0) return std::nullopt;
  // Adding the count before subtracting keeps the unsigned value from wrapping below zero: tab 0
  // of 3 gives (0 + 3 - 1) % 3 = 2.
  return (active + count - 1) % count;
}

void toggle_tools_panel(ToolsPanelState& s) {
  s.open = !s.open;
  // Opening lands on tab 0 whatever was shown before; closing leaves the tab as it is.
  if (s.open) s.tab = 0;
}

std::string nothing_to_continue_text(const std::optional<std::string>& count_text, std::string_view browse_label,
                                     std::string_view new_label) {
  const std::string b = "Browse every saved conversation from the Tools panel (" + std::string(browse_label) + ").";
  if (count_text) return "Nothing to continue in this pane. " + *count_text + " " + b;
  return "No saved conversations yet \u2014 start one with " + std::string(new_label) + ". " + b;
}

}  // namespace drav::app
