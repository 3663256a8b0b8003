/*
 * Tests clearing as a moved start index: blocks stay in the pane's list, and first_shown_block
 * tells where the view begins. The cases go from recognising the command, through clearing blocks
 * that never ran, to running clear in a pane.
 */
#include "pane/clear_view.h"

#include <gtest/gtest.h>

#include "pane/pane_fixture.h"

namespace drav::pane {
namespace {

TEST(PaneClearView, WhichCommandsClearTheView) {
  struct Case {
    const char* command;
    bool clears;
  };
  // Spaces and tabs around the words don't matter, but only a bare clear or clear -x counts here;
  // another option, a redirect, a chain or a substitution makes it an ordinary command.
  const Case cases[] = {
      {"clear", true},        {"  clear  ", true},      {"clear -x", true},     {"clear -T xterm-256color", false},
      {"clear; ls", false},   {"clear && ls", false},   {"clearall", false},    {"echo clear", false},
      {"clear > log", false}, {"clear -x $(rm f)", false}, {"", false},        {"\tclear\t-x", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_clear_command(c.command), c.clears) << "[" << c.command << "]";
}

Pane pane_with_blocks(int n) {
  Pane p;
  for (int i = 0; i < n; ++i) p.blocks.push_back(shell::block_new(p.next_block_id++, "echo " + std::to_string(i), "/tmp"));
  return p;
}

TEST(PaneClearView, ClearingHidesTheBlocksSoFarAndKeepsThem) {
  Pane p = pane_with_blocks(3);
  EXPECT_EQ(first_shown_block(p), 0u);
  p.selected_block = 1;
  p.selection.anchor = block_view::TextPosition{0, 0, 1};
  p.selection.head = block_view::TextPosition{2, std::nullopt, 3};
  clear_block_view(p);
  EXPECT_EQ(p.blocks.size(), 3u);  // still there for the history and copy
  // Three blocks have indexes 0 to 2, so 3 is one past the end and nothing shows.
  EXPECT_EQ(first_shown_block(p), 3u);
  EXPECT_FALSE(p.selected_block);
  EXPECT_FALSE(p.selection.anchor);
  EXPECT_FALSE(p.selection.head);
  // A block added later shows; the view clears to it on the next clear.
  p.blocks.push_back(shell::block_new(p.next_block_id++, "ls", "/tmp"));
  EXPECT_EQ(first_shown_block(p), 3u);
  p.selected_block = 3;
  clear_block_view(p);
  EXPECT_EQ(first_shown_block(p), 4u);
  EXPECT_FALSE(p.selected_block);
}

TEST(PaneClearView, AnEmptyPaneHasNothingToClear) {
  Pane empty;
  clear_block_view(empty);
  // With no block to clear through, the mark stays unset.
  EXPECT_FALSE(empty.view_cleared_through);
  EXPECT_EQ(first_shown_block(empty), 0u);
}

TEST(PaneClearView, RunningClearTakesItsOwnBlockOutOfTheViewToo) {
  fixture::FakeUi ui;
  Pane p;
  p.cwd = std::filesystem::temp_directory_path();
  fixture::run_to_end(p, ui, "echo one");
  fixture::run_to_end(p, ui, "clear");
  ASSERT_EQ(p.blocks.size(), 2u);
  // Index 0 is "echo one" and 1 is the clear itself, so a start of 2 hides both.
  EXPECT_EQ(first_shown_block(p), 2u);
  fixture::run_to_end(p, ui, "echo two");
  EXPECT_EQ(first_shown_block(p), 2u);
  fixture::run_to_end(p, ui, "clear; echo three");
  EXPECT_EQ(first_shown_block(p), 2u);  // a chain with output of its own is a block like any
}

}  // namespace
}  // namespace drav::pane
