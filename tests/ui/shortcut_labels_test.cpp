/*
 * Checks the text shown for keyboard shortcuts, built either from a key with modifier flags or
 * from a list of key symbols. Both tables compare whole strings, so order and separators count
 * too.
 */
#include <gtest/gtest.h>

#include "drav/ui/shortcuts.h"

namespace {

TEST(ShortcutLabels, ShortcutLabelTable) {
  struct Case {
    const char* key;
    bool ctrl, shift, alt;
    const char* want;
  };
  // Modifiers come out as Ctrl, Shift, Alt, then the key; an empty key still leaves the trailing
  // plus.
  const Case cases[] = {
      {"K", true, true, true, "Ctrl+Shift+Alt+K"},
      {"K", false, false, false, "K"},
      {"", true, false, false, "Ctrl+"},
      {"Enter", false, true, false, "Shift+Enter"},
      {"F4", false, false, true, "Alt+F4"},
      {"Tab", true, false, true, "Ctrl+Alt+Tab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drav::ui::shortcut_label(c.key, c.ctrl, c.shift, c.alt), c.want) << c.want;
  }
  EXPECT_EQ(drav::ui::ctrl_shortcut_label("P", true, false), "Ctrl+Shift+P");
  EXPECT_EQ(drav::ui::ctrl_shortcut_label("W", false, false), "Ctrl+W");
}

TEST(ShortcutLabels, ChordTextTable) {
  struct Case {
    std::vector<std::string_view> parts;
    const char* want;
  };
  const std::vector<Case> cases = {
      {{"\u2318", "\u21E7", "P"}, "Ctrl+Shift+P"},
      {{"\u2303", "\u21E5"}, "Ctrl+Tab"},
      {{"\u2325", "Enter"}, "Alt+Enter"},
      {{"\u2318\u21E7"}, "\u2318\u21E7"},  // two symbols in one part stay as they are
      {{}, ""},
      {{"K"}, "K"},
      {{"\u2318", ""}, "Ctrl+"},
  };
  for (const Case& c : cases) EXPECT_EQ(drav::ui::chord_text(c.parts), c.want) << c.want;
}

}  // namespace
