#pragma once
// The logical key set that chords and the frame's key events speak: 104 keys, each with a
// stored name (what chord texts and settings hold) and, for some, a display symbol.
#include <cstdint>
#include <optional>
#include <string_view>

namespace drav::app {

enum class Key : std::uint8_t {
  // command keys
  Down, Left, Right, Up, Escape, Tab, Backspace, Enter, Space, Insert, Delete, Home, End,
  PageUp, PageDown, Copy, Cut, Paste,
  // punctuation
  Colon, Comma, Backslash, Slash, Pipe, Questionmark, OpenBracket, CloseBracket, Backtick,
  Minus, Period, Plus, Equals, Semicolon, Quote,
  // digits, letters, function keys
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, F17, F18, F19, F20,
  F21, F22, F23, F24, F25, F26, F27, F28, F29, F30, F31, F32, F33, F34, F35,
};

inline constexpr int kKeyCount = int(Key::F35) + 1;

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
