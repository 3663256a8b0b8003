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

TEST(ShortcutWindows, RowFilterReadsNameCategoryBoundChordAndGlyphs) {
  using Bindings = std::map<std::string, std::string>;
  const Bindings defaults;
  const Bindings rebound{{"split_pane_right", "ctrl+alt+q"}};
  struct Case {
    const Bindings* bindings;
    std::string query;
    std::size_t row;  // 0 Split Pane Right (⌃⇧D), 17 Library (no glyphs)
    bool listed;
  };
  const Case cases[] = {
      {&defaults, "split", 0, true},  {&defaults, "pane", 0, true},     {&defaults, "d", 0, true},
      {&defaults, "\u2303", 0, true}, {&defaults, "zzz", 0, false},     {&defaults, "alt", 0, false},
      {&rebound, "alt", 0, true},     {&rebound, "q", 0, true},         {&rebound, "\u21e7", 0, true},
      {&defaults, "tools", 17, true}, {&defaults, "lib", 17, true},     {&defaults, "\u2303", 17, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query + " / row " + std::to_string(c.row));
    const Rows rows = shortcut_window_rows(c.query, *c.bindings);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), c.row), c.listed ? 1 : 0);
  }
}

// The shortcuts window and the settings page share one matching rule, whose case folding is full
// Unicode lower-casing.
TEST(ShortcutSearch, OneRuleFoldsBeyondAscii) {
  EXPECT_EQ(shortcut_query("  \u00c4RGER Tab\t"), "\u00e4rger tab");
  EXPECT_EQ(shortcut_search_fold("\u00c9T\u00c9 \u21e7 \u0394"), "\u00e9t\u00e9 \u21e7 \u03b4");
  struct Case {
    std::string query;
    std::vector<std::string> texts;
    bool match;
  };
  const Case cases[] = {
      {"", {}, true},
      {"", {"anything"}, true},
      {"\u00e4rger", {shortcut_search_fold("\u00c4rger Tab")}, true},
      {"ctrl shift", {"split pane right", "ctrl shift d"}, true},
      {"ctrl+shift", {"split pane right", "ctrl shift d"}, false},
      {"tab", {"new terminal", "session"}, false},
      {"sess", {"new terminal", "session"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(shortcut_row_matches(c.query, c.texts), c.match);
  }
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

// The full list draws only the rows in its view: thousands of rows cost what a few do, and
// the list is as long as all of them one under another.
TEST(ShortcutWindows, ThousandsOfRowsDrawOnlyThoseInView) {
  struct Drawn {
    int vertices = 0;
    float height = 0, spacing = 0;
  };
  const auto list_of = [](std::size_t count) {
    const std::size_t registry = shortcut_window_rows("").size();
    Rows rows(count);
    for (std::size_t i = 0; i < count; ++i) rows[i] = i % registry;
    test::UiHarness h;
    Drawn d;
    h.run(3, [&] {
      ImGui::BeginChild("list", ImVec2(600, 420));
      shortcut_list(rows);
      d.height = ImGui::GetCursorPosY();
      d.spacing = ImGui::GetStyle().ItemSpacing.y;
      ImGui::EndChild();
    });
    d.vertices = h.draw_data()->TotalVtxCount;
    return d;
  };
  const Drawn few = list_of(20), one_more = list_of(21), many = list_of(3000);
  // A row is 34 high with the list's item spacing under it.
  const float row = one_more.height - few.height;
  EXPECT_NEAR(row, 34 + few.spacing, 0.5f);
  EXPECT_NEAR(many.height - few.height, row * 2980, 1.0f);
  EXPECT_EQ(many.vertices, few.vertices);
}

}  // namespace
}  // namespace drav::app
