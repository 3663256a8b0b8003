#pragma once
// One frame's keyboard, text, paste and copy input as one list of events, recorded by the
// window and read by the window's chords and the panes alike. The key set is the logical
// one that chords and settings speak: 104 keys (their names live with the chord code).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace drav::pane {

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

constexpr bool is_letter(Key k) { return k >= Key::A && k <= Key::Z; }

// On this platform the command key is Ctrl, so there is no separate flag for it.
struct KeyMods {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool operator==(const KeyMods&) const = default;
};

enum class InputEventKind : std::uint8_t {
  Key,    // press, repeat or release
  Text,   // typed text: one code point as the window records it
  Paste,  // synthesised after Ctrl+V or Shift+Insert; text is the clipboard's, read once
  Copy,   // synthesised after Ctrl+C or Ctrl+Insert
  Cut,
};

struct InputEvent {
  InputEventKind kind = InputEventKind::Key;
  // Key: none for keys outside the logical set (modifiers, keypad *). Paste and Copy: the
  // key of the shortcut that made them.
  std::optional<Key> key;
  bool pressed = false;  // press or repeat; false for a release
  bool repeat = false;   // the system's auto-repeat (also on the paste or copy it made)
  KeyMods mods;
  std::string text;        // Text: the code point as UTF-8; Paste: the clipboard text
  char32_t codepoint = 0;  // Text from the window only
  // Set on a view's own copy of the list for an event it took for itself.
  bool consumed = false;
  // The window system's own values, handed on unchanged to the toolkit.
  int raw_key = -1;
  int raw_scancode = 0;
  int raw_action = 0;
  int raw_mods = 0;

  bool is_press() const { return kind == InputEventKind::Key && pressed; }

  static InputEvent press(Key k, KeyMods m = {}) { return key_event(k, true, m); }
  static InputEvent release(Key k, KeyMods m = {}) { return key_event(k, false, m); }
  static InputEvent typed(std::string t) { return with_text(InputEventKind::Text, std::move(t)); }
  static InputEvent paste(std::string t) { return with_text(InputEventKind::Paste, std::move(t)); }
  static InputEvent copy() { return with_text(InputEventKind::Copy, {}); }
  static InputEvent cut() { return with_text(InputEventKind::Cut, {}); }

 private:
  static InputEvent key_event(Key k, bool pressed, KeyMods m) {
    InputEvent e;
    e.key = k;
    e.pressed = pressed;
    e.mods = m;
    return e;
  }
  static InputEvent with_text(InputEventKind kind, std::string t) {
    InputEvent e;
    e.kind = kind;
    e.text = std::move(t);
    return e;
  }
};

}  // namespace drav::pane
