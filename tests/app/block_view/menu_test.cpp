/*
 * Tests the block context menu as data, as choices and as a drawn popup. A copy choice writes its
 * text and yields MenuCopied, while the other choices carry what the caller needs in a
 * BlockMenuAction. merge_menu_result then settles which result survives when several arrive. The
 * popup test drives the same body through ImGui with a simulated click.
 */
#include "block_view/menu.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "support/ui_harness.h"

namespace drav::block_view {
namespace {

shell::CommandBlock sample() {
  shell::CommandBlock b;
  b.id = 9;
  b.command = "run tests";
  b.cwd = "/home/me/app";
  // The colour codes let the copy tests show that escapes are stripped: the copied text is "ok 3
  // passed" with its newline.
  b.output = "\x1b[32mok\x1b[0m 3 passed\n";
  return b;
}

TEST(BlockMenu, EntriesAndRightHandTexts) {
  // The split entries name whatever the window's keymap binds to splitting.
  const ChordLabel keymap = [](std::string_view action) -> std::string {
    if (action == "split_pane_right") return "Ctrl+Shift+D";
    if (action == "split_pane_down") return "Ctrl+Shift+E";
    // A lookup of an unexpected action would put this mark in the table and fail the comparison.
    return "?";
  };
  auto plain = block_menu_entries(false, &keymap);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& e : plain) got.emplace_back(e.label, e.right);
  // Rows with an empty label count as entries too, which puts the bookmark at index 9 and the
  // splits at 11 and 12.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Copy", "Ctrl+C"}, {"Copy command", "Ctrl+Shift+C"}, {"Copy output", "Ctrl+Shift+Alt+C"},
      {"Copy working directory", ""}, {"", ""}, {"Save as workflow", ""}, {"Attach as agent context", ""},
      {"", ""}, {"Toggle block filter", ""}, {"Toggle bookmark", "Ctrl+B"}, {"", ""},
      {"Split pane right", "Ctrl+Shift+D"}, {"Split pane down", "Ctrl+Shift+E"}};
  EXPECT_EQ(got, want);
  // For a bookmarked block the tick takes the place of the Ctrl+B text.
  EXPECT_EQ(block_menu_entries(true, &keymap)[9].right, "✓");
  // Unbound (or no keymap at all): no chord is claimed.
  const ChordLabel unbound = [](std::string_view) { return std::string(); };
  EXPECT_EQ(block_menu_entries(false, &unbound)[11].right, "");
  EXPECT_EQ(block_menu_entries(false)[12].right, "");
}

TEST(BlockMenu, ChoicesAndResultOrder) {
  const auto b = sample();
  const std::string text = block_menu_text(b);
  EXPECT_EQ(text, "run tests\nok 3 passed\n");
  using K = MenuEntryKind;
  struct Case {
    K kind;
    std::string clip;
  };
  for (const auto& c : std::vector<Case>{{K::Copy, text}, {K::CopyCommand, "run tests"},
                                          {K::CopyOutput, "ok 3 passed\n"}, {K::CopyFolder, "/home/me/app"}}) {
    std::string clip;
    EXPECT_TRUE(std::holds_alternative<MenuCopied>(block_menu_choice(c.kind, b, text, &clip)));
    EXPECT_EQ(clip, c.clip);
  }
  // These kinds write no clipboard text, so they work with a null target.
  EXPECT_EQ(std::get<ToggleFilter>(block_menu_choice(K::ToggleFilter, b, text, nullptr)).id, 9u);
  EXPECT_EQ(std::get<ToggleBookmark>(block_menu_choice(K::ToggleBookmark, b, text, nullptr)).id, 9u);
  EXPECT_EQ(std::get<SaveAsWorkflow>(block_menu_choice(K::SaveWorkflow, b, text, nullptr)).command, "run tests");
  EXPECT_EQ(std::get<AttachAsContext>(block_menu_choice(K::Attach, b, text, nullptr)).text, text);
  EXPECT_TRUE(std::get<SplitPane>(block_menu_choice(K::SplitDown, b, text, nullptr)).down);
  EXPECT_FALSE(std::get<SplitPane>(block_menu_choice(K::SplitRight, b, text, nullptr)).down);

  BlockMenuAction r = MenuNone{};
  merge_menu_result(r, MenuCopied{});
  EXPECT_TRUE(std::holds_alternative<MenuCopied>(r));
  // A real action replaces MenuCopied, but a later MenuCopied does not replace the action. Another
  // real action does, so SplitPane wins at the end.
  merge_menu_result(r, ToggleFilter{9});
  merge_menu_result(r, MenuCopied{});
  EXPECT_TRUE(std::holds_alternative<ToggleFilter>(r));
  merge_menu_result(r, SplitPane{true});
  EXPECT_TRUE(std::holds_alternative<SplitPane>(r));
}

TEST(BlockMenu, PopupClickCopiesAndCloses) {
  test::UiHarness ui;
  const auto b = sample();
  BlockMenuAction slot = MenuNone{};
  bool opened = false;
  ImVec2 first_item{};
  // Opens the popup in the first frame alone. Opening it every frame would bring it back after the
  // click and hide the close being tested.
  bool open_now = true;
  auto draw = [&] {
    if (open_now) {
      ImGui::OpenPopup("block_menu");
      open_now = false;
    }
    // Reset each frame, so after a run it tells whether the last frame drew the popup.
    opened = false;
    if (ImGui::BeginPopup("block_menu")) {
      opened = true;
      // The first entry sits below the two width dummies at the content start.
      first_item = ImGui::GetCursorScreenPos();
      block_context_menu_body(300.0f, b, false, slot);
      ImGui::EndPopup();
    }
  };
  ui.run(2, draw);
  ASSERT_TRUE(opened);
  // Each dummy adds one item spacing above the first entry, and half a text line more lands in the
  // middle of its label.
  const float y = first_item.y + 2 * ImGui::GetStyle().ItemSpacing.y + 0.5f * ImGui::GetTextLineHeight();
  ui.click(first_item.x + 20, y);
  // click() gets no draw callback, so the popup reacts to it during these frames.
  ui.run(4, draw);
  EXPECT_FALSE(opened);
  EXPECT_EQ(ui.clipboard(), block_menu_text(b));
  // The copy was carried out inside the menu, so nothing is left for the caller to do.
  EXPECT_TRUE(std::holds_alternative<MenuNone>(slot));
}

}  // namespace
}  // namespace drav::block_view
