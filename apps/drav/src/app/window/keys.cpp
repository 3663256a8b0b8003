/*
 * Translates between logical keys, their stored names and display symbols, the looser names
 * accepted in chord text, and GLFW key codes. One constant table, indexed by a key's numeric
 * value, serves the stored names in both directions. A second table adds other spellings that are
 * only ever read, never written back. Nothing here keeps state, so the functions can be called in
 * any order, but they lean on the order of the Key enumerators: letters, digits and function keys
 * are reached by adding an offset to the first of their run.
 */
#include "app/window/keys.h"

#include <GLFW/glfw3.h>

#include <array>
#include <string>

namespace drav::app {
namespace {

struct KeyInfo {
  std::string_view name;
  std::string_view symbol;
};

// Row order has to be the order of the Key enumerators: key_name and key_symbol index by the key's
// value, and key_from_name turns a row index back into a key. A row put in the wrong place shifts
// the name of the keys after it, and with them the meaning of stored chords. Too few rows still
// compile and leave empty names at the end.
constexpr std::array<KeyInfo, kKeyCount> kKeys = {{
    {"Down", "\u23F7"}, {"Left", "\u23F4"}, {"Right", "\u23F5"}, {"Up", "\u23F6"},
    {"Escape", ""}, {"Tab", ""}, {"Backspace", ""}, {"Enter", ""}, {"Space", ""},
    {"Insert", ""}, {"Delete", ""}, {"Home", ""}, {"End", ""}, {"PageUp", ""},
    {"PageDown", ""}, {"Copy", ""}, {"Cut", ""}, {"Paste", ""},
    {"Colon", ":"}, {"Comma", ","}, {"Backslash", "\\"}, {"Slash", "/"}, {"Pipe", "|"},
    {"Questionmark", "?"}, {"OpenBracket", "["}, {"CloseBracket", "]"}, {"Backtick", "`"},
    {"Minus", "\u2212"}, {"Period", "."}, {"Plus", "+"}, {"Equals", "="},
    {"Semicolon", ";"}, {"Quote", ""},
    {"0", ""}, {"1", ""}, {"2", ""}, {"3", ""}, {"4", ""}, {"5", ""}, {"6", ""}, {"7", ""},
    {"8", ""}, {"9", ""},
    {"A", ""}, {"B", ""}, {"C", ""}, {"D", ""}, {"E", ""}, {"F", ""}, {"G", ""}, {"H", ""},
    {"I", ""}, {"J", ""}, {"K", ""}, {"L", ""}, {"M", ""}, {"N", ""}, {"O", ""}, {"P", ""},
    {"Q", ""}, {"R", ""}, {"S", ""}, {"T", ""}, {"U", ""}, {"V", ""}, {"W", ""}, {"X", ""},
    {"Y", ""}, {"Z", ""},
    {"F1", ""}, {"F2", ""}, {"F3", ""}, {"F4", ""}, {"F5", ""}, {"F6", ""}, {"F7", ""},
    {"F8", ""}, {"F9", ""}, {"F10", ""}, {"F11", ""}, {"F12", ""}, {"F13", ""}, {"F14", ""},
    {"F15", ""}, {"F16", ""}, {"F17", ""}, {"F18", ""}, {"F19", ""}, {"F20", ""},
    {"F21", ""}, {"F22", ""}, {"F23", ""}, {"F24", ""}, {"F25", ""}, {"F26", ""},
    {"F27", ""}, {"F28", ""}, {"F29", ""}, {"F30", ""}, {"F31", ""}, {"F32", ""},
    {"F33", ""}, {"F34", ""}, {"F35", ""},
}};

struct Alias {
  std::string_view text;
  Key key;
};

// Consulted only after the stored names, with an exact comparison. Several texts may lead to one
// key, but the way back is through key_name: "Esc" is read as Key::Escape and written as "Escape".
constexpr Alias kAliases[] = {
    {" ", Key::Space}, {"'", Key::Quote}, {"+", Key::Plus}, {",", Key::Comma},
    {"-", Key::Minus}, {".", Key::Period}, {"/", Key::Slash}, {":", Key::Colon},
    {";", Key::Semicolon}, {"=", Key::Equals}, {"?", Key::Questionmark},
    {"[", Key::OpenBracket}, {"\\", Key::Backslash}, {"]", Key::CloseBracket},
    {"`", Key::Backtick}, {"|", Key::Pipe},
    {"ArrowDown", Key::Down}, {"ArrowLeft", Key::Left}, {"ArrowRight", Key::Right},
    {"ArrowUp", Key::Up}, {"\u23F7", Key::Down}, {"\u23F4", Key::Left},
    {"\u23F5", Key::Right}, {"\u23F6", Key::Up},
    {"Esc", Key::Escape}, {"Return", Key::Enter}, {"Help", Key::Insert},
    {"Grave", Key::Backtick}, {"Backquote", Key::Backtick}, {"\u2212", Key::Minus},
    {"Equal", Key::Equals}, {"NumpadEqual", Key::Equals},
};

}  // namespace

std::string_view key_name(Key k) { return kKeys[std::size_t(k)].name; }
std::string_view key_symbol(Key k) { return kKeys[std::size_t(k)].symbol; }

std::optional<Key> key_from_name(std::string_view name) {
  for (int i = 0; i < kKeyCount; ++i)
    if (kKeys[std::size_t(i)].name == name) return Key(i);
  return std::nullopt;
}

// Tries the strictest reading first: stored name, alias, single lower-case letter, then a prefixed
// digit. "Digit7" is one character longer than its prefix and ends in 7, so it gives digit_key(7);
// "Numpad12" is too long and gives nothing.
std::optional<Key> key_from_chord_name(std::string_view name) {
  if (auto k = key_from_name(name)) return k;
  for (const Alias& a : kAliases)
    if (a.text == name) return a.key;
  // Upper-case letters have already matched as stored names. For "c" the offset is 2, and Key::A
  // plus 2 is Key::C.
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return Key(int(Key::A) + (name[0] - 'a'));
  for (std::string_view prefix : {std::string_view("Digit"), std::string_view("Numpad")}) {
    if (name.size() == prefix.size() + 1 && name.starts_with(prefix)) {
      char d = name.back();
      if (d >= '0' && d <= '9') return digit_key(d - '0');
    }
  }
  return std::nullopt;
}

bool is_function_key(Key k) { return k >= Key::F1 && k <= Key::F35; }

Key fold_shifted_key(Key k) {
  switch (k) {
    case Key::Colon: return Key::Semicolon;
    case Key::Pipe: return Key::Backslash;
    case Key::Questionmark: return Key::Slash;
    case Key::Plus: return Key::Equals;
    default: return k;
  }
}

// Keypad digits share the logical keys of the top row, so a chord can't tell them apart. GLFW
// names keys by position, not by the character typed, so Colon, Pipe and Questionmark don't come
// out of here, and Plus comes only from the keypad. F26 to F35 have names but no GLFW code.
std::optional<Key> key_from_glfw(int g) {
  if (g >= GLFW_KEY_A && g <= GLFW_KEY_Z) return Key(int(Key::A) + (g - GLFW_KEY_A));
  if (g >= GLFW_KEY_0 && g <= GLFW_KEY_9) return digit_key(g - GLFW_KEY_0);
  if (g >= GLFW_KEY_KP_0 && g <= GLFW_KEY_KP_9) return digit_key(g - GLFW_KEY_KP_0);
  if (g >= GLFW_KEY_F1 && g <= GLFW_KEY_F25) return Key(int(Key::F1) + (g - GLFW_KEY_F1));
  switch (g) {
    case GLFW_KEY_DOWN: return Key::Down;
    case GLFW_KEY_LEFT: return Key::Left;
    case GLFW_KEY_RIGHT: return Key::Right;
    case GLFW_KEY_UP: return Key::Up;
    case GLFW_KEY_ESCAPE: return Key::Escape;
    case GLFW_KEY_TAB: return Key::Tab;
    case GLFW_KEY_BACKSPACE: return Key::Backspace;
    case GLFW_KEY_ENTER: case GLFW_KEY_KP_ENTER: return Key::Enter;
    case GLFW_KEY_SPACE: return Key::Space;
    case GLFW_KEY_INSERT: return Key::Insert;
    case GLFW_KEY_DELETE: return Key::Delete;
    case GLFW_KEY_HOME: return Key::Home;
    case GLFW_KEY_END: return Key::End;
    case GLFW_KEY_PAGE_UP: return Key::PageUp;
    case GLFW_KEY_PAGE_DOWN: return Key::PageDown;
    case GLFW_KEY_COMMA: return Key::Comma;
    case GLFW_KEY_BACKSLASH: return Key::Backslash;
    case GLFW_KEY_SLASH: case GLFW_KEY_KP_DIVIDE: return Key::Slash;
    case GLFW_KEY_LEFT_BRACKET: return Key::OpenBracket;
    case GLFW_KEY_RIGHT_BRACKET: return Key::CloseBracket;
    case GLFW_KEY_GRAVE_ACCENT: return Key::Backtick;
    case GLFW_KEY_MINUS: case GLFW_KEY_KP_SUBTRACT: return Key::Minus;
    case GLFW_KEY_PERIOD: case GLFW_KEY_KP_DECIMAL: return Key::Period;
    case GLFW_KEY_KP_ADD: return Key::Plus;
    case GLFW_KEY_EQUAL: case GLFW_KEY_KP_EQUAL: return Key::Equals;
    case GLFW_KEY_SEMICOLON: return Key::Semicolon;
    case GLFW_KEY_APOSTROPHE: return Key::Quote;
    default: return std::nullopt;
  }
}

}  // namespace drav::app
