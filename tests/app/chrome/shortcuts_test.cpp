#include "app/chrome/shortcuts.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/chrome/window_commands.h"
#include "app/window/keybindings.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

using Rows = std::vector<std::size_t>;

TEST(ShortcutWindows, RowFilterFollowsTheRegistryTable) {
  const std::map<std::string, std::string> defaults;
  struct Case {
    std::string search;
    Rows rows;
  };
  // Expected rows read off the registry table: categories and default glyphs per row.
  const Rows all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
  const Rows with_shift{0, 1, 2, 3, 6, 7, 8, 9, 11, 13};
  const Case cases[] = {
      {"", all},
      {"   \t ", all},
      {"SPLIT", {0, 1}},
      {"  split ", {0, 1}},
      {"agent", {9, 10, 11, 12, 13, 14, 15, 18, 19}},
      {"\u21e7", with_shift},  // ⇧ in the default glyphs
      {"shift", with_shift},   // "Shift" among the bound chord's labels
      {"pagedown", {4}},
      {"workflow", {20}},
      {"zzzz", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    EXPECT_EQ(shortcut_window_rows(shortcut_query(c.search), defaults), c.rows);
  }
}

TEST(ShortcutWindows, AnUnboundActionStaysListedWithoutCaps) {
  const std::map<std::string, std::string> unbound{{"split_pane_right", ""}};
  EXPECT_EQ(shortcut_window_rows("split", unbound), (Rows{0, 1}));
  const PaletteEntry& e = palette_registry()[0];
  EXPECT_TRUE(action_shortcut_text(e.name, e.keys, unbound).empty());
  // Its caps no longer match "shift"; its default glyph still matches "⇧".
  const Rows shift = shortcut_window_rows("shift", unbound);
  EXPECT_EQ(std::count(shift.begin(), shift.end(), 0u), 0);
  const Rows glyph = shortcut_window_rows("\u21e7", unbound);
  EXPECT_EQ(std::count(glyph.begin(), glyph.end(), 0u), 1);
}

TEST(ShortcutWindows, QuickReferenceListsTheRowsWithDefaultChords) {
  EXPECT_EQ(quick_reference_rows(), (Rows{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13}));
}

TEST(ShortcutWindows, WidthsAndCapSizes) {
  EXPECT_FLOAT_EQ(shortcuts_window_width(600), 520);
  EXPECT_FLOAT_EQ(shortcuts_window_width(719), 639);
  EXPECT_FLOAT_EQ(shortcuts_window_width(720), 640);
  EXPECT_FLOAT_EQ(shortcuts_window_width(1600), 640);
  EXPECT_FLOAT_EQ(shortcut_cap_width(4), 20);
  EXPECT_FLOAT_EQ(shortcut_cap_width(30), 42);
  EXPECT_FLOAT_EQ(small_shortcut_cap_width(5), 18);
  EXPECT_FLOAT_EQ(small_shortcut_cap_width(30), 40);
}

TEST(ShortcutWindows, EscapeAndTheVeilClose) {
  test::UiHarness h;
  bool open = true, reference = true;
  std::string search = "split";
  h.run_bare(2, [&] {
    show_shortcuts_window(open, search, false);
    show_shortcut_reference(reference, false);
  });
  ASSERT_TRUE(open);
  ImGuiWindow* w = ImGui::FindWindowByName("##shortcuts_window");
  ASSERT_NE(w, nullptr);
  // The content is 640 wide on a 1280 screen, centred, 60 below the top.
  EXPECT_GE(w->Size.x, 640);
  EXPECT_NEAR(w->Pos.x + w->Size.x * 0.5f, 640, 1.0f);
  EXPECT_FLOAT_EQ(w->Pos.y, 60);
  ImGuiWindow* r = ImGui::FindWindowByName("##shortcut_reference");
  ASSERT_NE(r, nullptr);
  EXPECT_FLOAT_EQ(r->Pos.x, 1280 - 300);
  EXPECT_FLOAT_EQ(r->Pos.y, 35);
  EXPECT_EQ(search, "split");
  // A click on the veil, far from the window, closes the full list and forgets its search.
  h.click(20, 700);
  for (int i = 0; i < 4; ++i) h.run_bare(1, [&] { show_shortcuts_window(open, search, false); });
  EXPECT_FALSE(open);
  EXPECT_TRUE(search.empty());
  h.run_bare(1, [&] { show_shortcut_reference(reference, true); });
  EXPECT_FALSE(reference);
}

TEST(ShortcutWindows, TheReferenceCloseButtonClears) {
  test::UiHarness h;
  bool reference = true;
  h.run_bare(2, [&] { show_shortcut_reference(reference, false); });
  ImGuiWindow* r = ImGui::FindWindowByName("##shortcut_reference");
  ASSERT_NE(r, nullptr);
  // The cross sits at the right end of the header row, inside the sheet's margins.
  const float cx = r->ContentRegionRect.Min.x + 276 - 10;
  const float cy = r->ContentRegionRect.Min.y + 10;
  h.click(cx, cy);
  for (int i = 0; i < 4 && reference; ++i) h.run_bare(1, [&] { show_shortcut_reference(reference, false); });
  EXPECT_FALSE(reference);
}

}  // namespace
}  // namespace drav::app
