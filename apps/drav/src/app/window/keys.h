#pragma once
// The names of the logical keys that chords and the frame's key events speak: each key has a
// stored name (what chord texts and settings hold) and, for some, a display symbol.
#include <optional>
#include <string_view>

#include "pane/input_event.h"

namespace drav::app {

using pane::Key;
using pane::kKeyCount;

// "PageDown", "A", "F12", "Backtick" ...
std::string_view key_name(Key k);
// The display symbol (":" for Colon, "⏷" for Down), empty when the key has none.
std::string_view key_symbol(Key k);
// Exactly a stored name (case-sensitive).
std::optional<Key> key_from_name(std::string_view name);
// A name accepted in chord text: stored names, single characters and the aliases
// ("ArrowUp", "Esc", "Return", "Grave", "Numpad7" ...). Case-sensitive.
std::optional<Key> key_from_chord_name(std::string_view name);
// Function keys: the name is "F" followed only by digits.
bool is_function_key(Key k);
// Shifted punctuation folded onto its base key: Colon→Semicolon, Pipe→Backslash,
// Questionmark→Slash, Plus→Equals; other keys unchanged.
Key fold_shifted_key(Key k);
// The logical key of a GLFW key code, none for keys outside the set (modifiers, keypad *).
std::optional<Key> key_from_glfw(int glfw_key);
inline Key digit_key(int d) { return Key(int(Key::Num0) + d); }

}  // namespace drav::app
