#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace drav::ui {

// "Ctrl+", "Shift+", "Alt+" (in that order) then the key text.
std::string shortcut_label(std::string_view key, bool ctrl, bool shift, bool alt);
std::string ctrl_shortcut_label(std::string_view key, bool shift, bool alt);
// One Mac key symbol as a word ("⌘"/"⌃" Ctrl, "⇧" Shift, "⌥" Alt, "⇥" Tab); other texts unchanged.
std::string modifier_label(std::string_view glyph);
// Mac key symbols (⌘ ⌃ ⇧ ⌥ ⇥) as words, joined with "+"; other parts stay as they are.
std::string chord_text(const std::vector<std::string_view>& parts);

}  // namespace drav::ui
