// Key, text and paste encoding, checked against the bytes a VT/xterm terminal sends.
#include "pane/interactive/terminal_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drav::pane {
namespace {

std::string hex(std::string_view s) {
  std::string out;
  static const char* d = "0123456789ABCDEF";
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

constexpr KeyMods kCtrl{true, false, false};
constexpr KeyMods kShift{false, true, false};
constexpr KeyMods kCtrlShift{true, true, false};
constexpr KeyMods kAlt{false, false, true};

struct KeyRow {
  const char* name;
  TermKey key;
  KeyMods mods;
  const char* normal;       // application cursor keys off
  const char* application;  // on
};

TEST(TerminalInput, KeyTableInBothCursorModes) {
  const std::vector<KeyRow> rows = {
      {"Up", TermKey::Up, {}, "1B 5B 41", "1B 4F 41"},
      {"Down", TermKey::Down, {}, "1B 5B 42", "1B 4F 42"},
      {"Right", TermKey::Right, {}, "1B 5B 43", "1B 4F 43"},
      {"Left", TermKey::Left, {}, "1B 5B 44", "1B 4F 44"},
      {"Home", TermKey::Home, {}, "1B 5B 48", "1B 4F 48"},
      {"End", TermKey::End, {}, "1B 5B 46", "1B 4F 46"},
      {"Ctrl+Up", TermKey::Up, kCtrl, "1B 5B 41", "1B 4F 41"},
      {"Shift+Home", TermKey::Home, kShift, "1B 5B 48", "1B 4F 48"},
      {"Escape", TermKey::Escape, {}, "1B", "1B"},
      {"Tab", TermKey::Tab, {}, "09", "09"},
      {"Ctrl+Tab", TermKey::Tab, kCtrl, "09", "09"},
      {"Shift+Tab", TermKey::Tab, kShift, "1B 5B 5A", "1B 5B 5A"},
      {"Backspace", TermKey::Backspace, {}, "7F", "7F"},
      {"Enter", TermKey::Enter, {}, "0D", "0D"},
      {"Shift+Enter", TermKey::Enter, kShift, "0D", "0D"},
      {"Ctrl+Enter", TermKey::Enter, kCtrl, "", ""},
      {"Insert", TermKey::Insert, {}, "1B 5B 32 7E", "1B 5B 32 7E"},
      {"Delete", TermKey::Delete, {}, "1B 5B 33 7E", "1B 5B 33 7E"},
      {"PageUp", TermKey::PageUp, {}, "1B 5B 35 7E", "1B 5B 35 7E"},
      {"PageDown", TermKey::PageDown, {}, "1B 5B 36 7E", "1B 5B 36 7E"},
      {"F1", TermKey::F1, {}, "1B 4F 50", "1B 4F 50"},
      {"F2", TermKey::F2, {}, "1B 4F 51", "1B 4F 51"},
      {"F3", TermKey::F3, {}, "1B 4F 52", "1B 4F 52"},
      {"F4", TermKey::F4, {}, "1B 4F 53", "1B 4F 53"},
      {"F5", TermKey::F5, {}, "1B 5B 31 35 7E", "1B 5B 31 35 7E"},
      {"F6", TermKey::F6, {}, "1B 5B 31 37 7E", "1B 5B 31 37 7E"},
      {"F7", TermKey::F7, {}, "1B 5B 31 38 7E", "1B 5B 31 38 7E"},
      {"F8", TermKey::F8, {}, "1B 5B 31 39 7E", "1B 5B 31 39 7E"},
      {"F9", TermKey::F9, {}, "1B 5B 32 30 7E", "1B 5B 32 30 7E"},
      {"F10", TermKey::F10, {}, "1B 5B 32 31 7E", "1B 5B 32 31 7E"},
      {"F11", TermKey::F11, {}, "1B 5B 32 33 7E", "1B 5B 32 33 7E"},
      {"F12", TermKey::F12, {}, "1B 5B 32 34 7E", "1B 5B 32 34 7E"},
      {"F13", TermKey::F13, {}, "", ""},
      {"Ctrl+A", TermKey::A, kCtrl, "01", "01"},
      {"Ctrl+G", TermKey::G, kCtrl, "07", "07"},
      {"Ctrl+X", TermKey::X, kCtrl, "18", "18"},
      {"Ctrl+Z", TermKey::Z, kCtrl, "1A", "1A"},
      {"Ctrl+V without a paste", TermKey::V, kCtrl, "16", "16"},
      {"Ctrl+C without a copy", TermKey::C, kCtrl, "03", "03"},
      {"Ctrl+Shift+A", TermKey::A, kCtrlShift, "", ""},
      {"Ctrl+[", TermKey::LeftBracket, kCtrl, "", ""},
      {"Ctrl+Space", TermKey::Space, kCtrl, "", ""},
      {"a without Ctrl", TermKey::A, {}, "", ""},
      {"Alt+A", TermKey::A, kAlt, "", ""},
      {"Alt+Up", TermKey::Up, kAlt, "1B 5B 41", "1B 4F 41"},
  };
  for (const KeyRow& r : rows) {
    const std::vector<InputEvent> ev = {InputEvent::press(r.key, r.mods)};
    EXPECT_EQ(hex(encode_terminal_input(ev, {false, false})), r.normal) << r.name;
    EXPECT_EQ(hex(encode_terminal_input(ev, {true, false})), r.application) << r.name;
  }
}

TEST(TerminalInput, ReleasesAndEmptyFramesSendNothing) {
  EXPECT_EQ(encode_terminal_input({}, {}), "");
  const std::vector<InputEvent> ev = {InputEvent::release(TermKey::Up), InputEvent::release(TermKey::A, kCtrl),
                                      InputEvent::release(TermKey::Enter)};
  EXPECT_EQ(encode_terminal_input(ev, {true, true}), "");
}

TEST(TerminalInput, CopyCutAndPasteShortcutsSendOnce) {
  struct Case {
    const char* name;
    std::vector<InputEvent> events;
    const char* bytes;
  } cases[] = {
      {"Ctrl+C with its copy event", {InputEvent::press(TermKey::C, kCtrl), InputEvent::copy()}, "03"},
      {"Ctrl+X", {InputEvent::press(TermKey::X, kCtrl)}, "18"},
      {"cut event", {InputEvent::cut()}, "18"},
      {"Ctrl+V with a paste", {InputEvent::press(TermKey::V, kCtrl), InputEvent::paste("hi")}, "68 69"},
      {"Shift+Insert with a paste", {InputEvent::press(TermKey::Insert, kShift), InputEvent::paste("hi")}, "68 69"},
      {"a consumed Ctrl+G", {[] {
                               auto e = InputEvent::press(TermKey::G, kCtrl);
                               e.consumed = true;
                               return e;
                             }()},
       ""},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(encode_terminal_input(c.events, {})), c.bytes) << c.name;
}

TEST(TerminalInput, PastesWrapOnlyWhenBracketedAndLoseEveryEscape) {
  const std::vector<InputEvent> ab = {InputEvent::paste("a\nb")};
  EXPECT_EQ(hex(encode_terminal_input(ab, {false, true})), "1B 5B 32 30 30 7E 61 0A 62 1B 5B 32 30 31 7E");
  EXPECT_EQ(hex(encode_terminal_input(ab, {false, false})), "61 0A 62");

  // An early end marker inside the text cannot close the paste.
  const std::string hostile = "echo ok\x1b[201~\ntouch MARK\n";
  EXPECT_EQ(paste_bytes(hostile, true), "\x1b[200~echo ok[201~\ntouch MARK\n\x1b[201~");
  EXPECT_EQ(paste_bytes(hostile, false), "echo ok[201~\ntouch MARK\n");
  EXPECT_EQ(paste_bytes("\x1b\x1b", false), "");
}

TEST(TerminalInput, EventsKeepTheirOrderInOneBuffer) {
  const std::vector<InputEvent> ev = {InputEvent::typed("l"), InputEvent::typed("s"),
                                      InputEvent::press(TermKey::Enter), InputEvent::release(TermKey::Enter),
                                      InputEvent::press(TermKey::Up), InputEvent::typed("\u00e9")};
  EXPECT_EQ(encode_terminal_input(ev, {}), "ls\r\x1b[A\u00e9");
}

}  // namespace
}  // namespace drav::pane
