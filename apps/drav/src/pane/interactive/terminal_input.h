#pragma once
// The bytes a VT/xterm-style terminal sends for the keys, text and pastes of one frame.
// Pure: no window and no session, so the tables are checked directly.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace drav::pane {

// The keys the encoder tells apart; everything else is Other.
enum class TermKey : std::uint8_t {
  Other,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Up, Down, Right, Left, Home, End,
  Escape, Tab, Backspace, Enter, Insert, Delete, PageUp, PageDown, Space, LeftBracket,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13,
};

constexpr bool is_letter(TermKey k) { return k >= TermKey::A && k <= TermKey::Z; }
constexpr TermKey letter_key(char upper) { return TermKey(std::uint8_t(TermKey::A) + (upper - 'A')); }

// On this platform the command key is Ctrl, so there is no separate flag for it.
struct KeyMods {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  friend bool operator==(const KeyMods&, const KeyMods&) = default;
};

enum class InputKind : std::uint8_t { Copy, Cut, Paste, Text, Key };

// One event of the frame, in the order it happened. A consumed event was taken by a widget
// (or the view's own chord) and is not forwarded.
struct InputEvent {
  InputKind kind = InputKind::Key;
  std::string text;  // Paste and Text
  TermKey key = TermKey::Other;
  bool pressed = false;
  KeyMods mods;
  bool consumed = false;

  static InputEvent make(InputKind kind, std::string text = {}, TermKey key = TermKey::Other, bool pressed = false,
                         KeyMods mods = {}) {
    InputEvent e;
    e.kind = kind;
    e.text = std::move(text);
    e.key = key;
    e.pressed = pressed;
    e.mods = mods;
    return e;
  }
  static InputEvent copy() { return make(InputKind::Copy); }
  static InputEvent cut() { return make(InputKind::Cut); }
  static InputEvent paste(std::string t) { return make(InputKind::Paste, std::move(t)); }
  static InputEvent typed(std::string t) { return make(InputKind::Text, std::move(t)); }
  static InputEvent press(TermKey k, KeyMods m = {}) { return make(InputKind::Key, {}, k, true, m); }
  static InputEvent release(TermKey k, KeyMods m = {}) { return make(InputKind::Key, {}, k, false, m); }
};

struct TerminalModes {
  bool app_cursor_keys = false;
  bool bracketed_paste = false;
};

inline constexpr std::string_view kPasteStart = "\x1b[200~";
inline constexpr std::string_view kPasteEnd = "\x1b[201~";

// Appends text that goes to the program as a paste: every ESC is removed first, so the text
// can never end a bracketed paste early or smuggle an escape sequence; then it is wrapped in
// ESC[200~ … ESC[201~ when the program asked for bracketed paste. Keys, pasted text, compose
// text and dictated text all go out through here.
void append_paste(std::string& out, std::string_view text, bool bracketed);
std::string paste_bytes(std::string_view text, bool bracketed);

// The bytes of one key press, or none (appended to `out`). `paste_in_frame` and
// `copy_in_frame` say whether the frame holds those events, whose key presses add nothing.
void append_key_press(std::string& out, TermKey key, KeyMods mods, bool app_cursor_keys,
                      bool paste_in_frame, bool copy_in_frame);

// All unconsumed events of the frame, encoded in order.
std::string encode_terminal_input(std::span<const InputEvent> events, TerminalModes modes);

}  // namespace drav::pane
