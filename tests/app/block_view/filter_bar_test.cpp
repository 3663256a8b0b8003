/*
 * Draws the filter bar for a few simulated frames and checks when its text field takes the
 * keyboard: a focus request gives it focus and is then cleared. Escape closes the bar while the
 * field has focus and is ignored when it has not.
 */
#include "block_view/filter_bar.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "support/ui_harness.h"

namespace drav::block_view {
namespace {

TEST(BlockFilterBar, FocusRequestTypingAndEscape) {
  test::UiHarness ui;
  BlockFilter filter;
  filter.focus_request = true;
  bool closed = false;
  bool typing = false;
  // Any frame may report the close, so closed stays set once true, while typing holds the state of
  // the last frame.
  auto draw = [&] {
    if (block_filter_bar(filter, 3, ui::rgb(1, 2, 3), 42, 14)) closed = true;
    typing = ImGui::GetIO().WantTextInput;
  };
  ui.run(3, draw);
  EXPECT_FALSE(filter.focus_request);
  EXPECT_TRUE(typing);
  ui.type_text("ERR");
  ui.run(3, draw);
  EXPECT_EQ(filter.text, "ERR");
  EXPECT_FALSE(closed);
  ui.chord(ImGuiKey_Escape);
  ui.run(3, draw);
  EXPECT_TRUE(closed);
}

TEST(BlockFilterBar, NoFocusWithoutRequestAndEscapeIgnored) {
  test::UiHarness ui;
  BlockFilter filter;
  bool closed = false;
  bool typing = false;
  auto draw = [&] {
    if (block_filter_bar(filter, 0, ui::rgb(1, 2, 3), 7, 14)) closed = true;
    typing = ImGui::GetIO().WantTextInput;
  };
  ui.run(2, draw);
  EXPECT_FALSE(typing);
  ui.chord(ImGuiKey_Escape);
  ui.run(3, draw);
  EXPECT_FALSE(closed);
}

}  // namespace
}  // namespace drav::block_view
