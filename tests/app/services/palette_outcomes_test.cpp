// The palette's numbered commands and the window rules behind them.
#include "app/palette_outcomes.h"

#include <gtest/gtest.h>

namespace drav::app {
namespace {

// A command's number is both its enum value and its place in this list, so inserting a title in
// the middle shifts those after it. Numbers run from 0 to 21, and 22 is refused.
TEST(PaletteOutcomes, EveryNumberHasItsCommandAndTitle) {
  const char* titles[] = {"Split Pane Right", "Split Pane Down", "Close Pane", "New Terminal Tab", "Next Tab",
                          "Previous Tab", "Toggle Tools Panel", "Global Search", "Toggle Vertical Tabs",
                          "Open Code Review", "Agent Runs Dashboard", "Attach Last Command Output",
                          "Continue Last Conversation", "Open Conversation", "New Agent Chat", "Create a Workflow",
                          "macOS permissions setup", "Export Conversation", "Continue on My Phone", "Connectors",
                          "Library", "Signed-Out Conversations"};
  for (std::uint64_t n = 0; n < 22; ++n) {
    auto c = palette_command(n);
    ASSERT_TRUE(c) << n;
    EXPECT_EQ(static_cast<std::uint64_t>(*c), n);
    EXPECT_EQ(palette_command_title(*c), titles[n]);
  }
  EXPECT_FALSE(palette_command(22));
}

// With three tabs, the one after index 2 is 0 and the one before 0 is 2. Zero tabs have no
// neighbour, so the answer is nullopt and not an index.
TEST(PaletteOutcomes, TabsWrap) {
  EXPECT_EQ(next_tab_index(2, 3), 0u);
  EXPECT_EQ(next_tab_index(0, 3), 1u);
  EXPECT_EQ(previous_tab_index(0, 3), 2u);
  EXPECT_EQ(previous_tab_index(2, 3), 1u);
  EXPECT_EQ(next_tab_index(0, 0), std::nullopt);
  EXPECT_EQ(previous_tab_index(0, 0), std::nullopt);
}

// Closing leaves the tab number alone, but opening again starts at tab 0, so tab 4 is not returned
// to.
TEST(PaletteOutcomes, ToolsPanelToggleKeepsTheTabOnClose) {
  ToolsPanelState s;
  s.open = true;
  s.tab = 4;
  toggle_tools_panel(s);
  EXPECT_FALSE(s.open);
  EXPECT_EQ(s.tab, 4u);
  toggle_tools_panel(s);
  EXPECT_TRUE(s.open);
  EXPECT_EQ(s.tab, 0u);
}

// Without a signed-out sentence the text suggests starting a conversation. With one, that sentence
// is placed in the middle and the start shortcut is not mentioned.
TEST(PaletteOutcomes, NothingToContinue) {
  EXPECT_EQ(nothing_to_continue_text(std::nullopt, "Ctrl+\\", "Ctrl+Enter"),
            "No saved conversations yet \u2014 start one with Ctrl+Enter. Browse every saved conversation from the "
            "Tools panel (Ctrl+\\).");
  EXPECT_EQ(nothing_to_continue_text("3 conversations saved while signed out.", "Ctrl+\\", "Ctrl+Enter"),
            "Nothing to continue in this pane. 3 conversations saved while signed out. Browse every saved "
            "conversation from the Tools panel (Ctrl+\\).");
}

}  // namespace
}  // namespace drav::app
