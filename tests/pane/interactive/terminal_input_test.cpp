// Key, text and paste encoding, checked against the bytes a VT/xterm terminal sends.
#include "pane/interactive/terminal_input.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/window/frame_input.h"

namespace drav::pane {
namespace {

// Spells bytes as spaced upper-case hex pairs, so "\x1b[A" becomes "1B 5B 41" and a failed
// comparison stays readable when the bytes are control codes. Empty input gives an empty string,
// which the tables below use for "sends nothing".
std::string hex(std::string_view s) {
  std::string out;
  static const char* d = "0123456789ABCDEF";
  // The loop variable must be unsigned: where plain char is signed, byte E9 would be negative and
  // c >> 4 would index before the digit table. As unsigned it gives d[14] and d[9], "E9".
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// The flags are positional, in the order Ctrl, Shift, Alt; reordering the fields of KeyMods would
// silently change what these constants mean.
constexpr KeyMods kCtrl{true, false, false};
constexpr KeyMods kShift{false, true, false};
constexpr KeyMods kCtrlShift{true, true, false};
constexpr KeyMods kAlt{false, false, true};

// One key press with the bytes expected in each cursor mode. Empty strings mean the press must
// send nothing.
struct KeyRow {
  const char* name;
  Key key;
  KeyMods mods;
  const char* normal;       // application cursor keys off
  const char* application;  // on
};

// Application mode changes the second byte from 5B to 4F for the arrows, Home and End, and for no
// other row; F1 to F4 use 4F in both modes. Ctrl with a letter sends its place in the alphabet, so
// G gives 07 and Z gives 1A (26). A plain letter sends nothing as a key press, since its text
// arrives as a separate typed event and would otherwise be sent twice.
TEST(TerminalInput, KeyTableInBothCursorModes) {
  const std::vector<KeyRow> rows = {
      {"Up", Key::Up, {}, "1B 5B 41", "1B 4F 41"},
      {"Down", Key::Down, {}, "1B 5B 42", "1B 4F 42"},
      {"Right", Key::Right, {}, "1B 5B 43", "1B 4F 43"},
      {"Left", Key::Left, {}, "1B 5B 44", "1B 4F 44"},
      {"Home", Key::Home, {}, "1B 5B 48", "1B 4F 48"},
      {"End", Key::End, {}, "1B 5B 46", "1B 4F 46"},
      {"Ctrl+Up", Key::Up, kCtrl, "1B 5B 41", "1B 4F 41"},
      {"Shift+Home", Key::Home, kShift, "1B 5B 48", "1B 4F 48"},
      {"Escape", Key::Escape, {}, "1B", "1B"},
      {"Tab", Key::Tab, {}, "09", "09"},
      {"Ctrl+Tab", Key::Tab, kCtrl, "09", "09"},
      {"Shift+Tab", Key::Tab, kShift, "1B 5B 5A", "1B 5B 5A"},
      {"Backspace", Key::Backspace, {}, "7F", "7F"},
      {"Enter", Key::Enter, {}, "0D", "0D"},
      {"Shift+Enter", Key::Enter, kShift, "0D", "0D"},
      {"Ctrl+Enter", Key::Enter, kCtrl, "", ""},
      {"Insert", Key::Insert, {}, "1B 5B 32 7E", "1B 5B 32 7E"},
      {"Delete", Key::Delete, {}, "1B 5B 33 7E", "1B 5B 33 7E"},
      {"PageUp", Key::PageUp, {}, "1B 5B 35 7E", "1B 5B 35 7E"},
      {"PageDown", Key::PageDown, {}, "1B 5B 36 7E", "1B 5B 36 7E"},
      {"F1", Key::F1, {}, "1B 4F 50", "1B 4F 50"},
      {"F2", Key::F2, {}, "1B 4F 51", "1B 4F 51"},
      {"F3", Key::F3, {}, "1B 4F 52", "1B 4F 52"},
      {"F4", Key::F4, {}, "1B 4F 53", "1B 4F 53"},
      {"F5", Key::F5, {}, "1B 5B 31 35 7E", "1B 5B 31 35 7E"},
      {"F6", Key::F6, {}, "1B 5B 31 37 7E", "1B 5B 31 37 7E"},
      {"F7", Key::F7, {}, "1B 5B 31 38 7E", "1B 5B 31 38 7E"},
      {"F8", Key::F8, {}, "1B 5B 31 39 7E", "1B 5B 31 39 7E"},
      {"F9", Key::F9, {}, "1B 5B 32 30 7E", "1B 5B 32 30 7E"},
      {"F10", Key::F10, {}, "1B 5B 32 31 7E", "1B 5B 32 31 7E"},
      {"F11", Key::F11, {}, "1B 5B 32 33 7E", "1B 5B 32 33 7E"},
      {"F12", Key::F12, {}, "1B 5B 32 34 7E", "1B 5B 32 34 7E"},
      {"F13", Key::F13, {}, "", ""},
      {"Ctrl+A", Key::A, kCtrl, "01", "01"},
      {"Ctrl+G", Key::G, kCtrl, "07", "07"},
      {"Ctrl+X", Key::X, kCtrl, "18", "18"},
      {"Ctrl+Z", Key::Z, kCtrl, "1A", "1A"},
      {"Ctrl+V without a paste", Key::V, kCtrl, "16", "16"},
      {"Ctrl+C without a copy", Key::C, kCtrl, "03", "03"},
      {"Ctrl+Shift+A", Key::A, kCtrlShift, "", ""},
      {"Ctrl+[", Key::OpenBracket, kCtrl, "", ""},
      {"Ctrl+Space", Key::Space, kCtrl, "", ""},
      {"a without Ctrl", Key::A, {}, "", ""},
      {"Alt+A", Key::A, kAlt, "", ""},
      {"Alt+Up", Key::Up, kAlt, "1B 5B 41", "1B 4F 41"},
  };
  for (const KeyRow& r : rows) {
    // Each press is encoded alone, with no copy or paste event beside it. That is why Ctrl+V
    // yields its control byte 16 here but gives way to the pasted text in the shortcut tests.
    const std::vector<InputEvent> ev = {InputEvent::press(r.key, r.mods)};
    // The first flag is application cursor keys, the second bracketed paste, which stays off
    // because no row pastes.
    EXPECT_EQ(hex(encode_terminal_input(ev, {false, false})), r.normal) << r.name;
    EXPECT_EQ(hex(encode_terminal_input(ev, {true, false})), r.application) << r.name;
  }
}

TEST(TerminalInput, ReleasesAndEmptyFramesSendNothing) {
  EXPECT_EQ(encode_terminal_input({}, {}), "");
  const std::vector<InputEvent> ev = {InputEvent::release(Key::Up), InputEvent::release(Key::A, kCtrl),
                                      InputEvent::release(Key::Enter)};
  // Both modes are switched on to show that neither makes a release produce bytes.
  EXPECT_EQ(encode_terminal_input(ev, {true, true}), "");
}

// A shortcut can reach the encoder as a key press, as a clipboard event or as both, and must count
// once. Ctrl+C plus its copy event gives a single 03, a cut event alone gives 18, and a paste
// replaces the byte of the key that caused it.
TEST(TerminalInput, CopyCutAndPasteShortcutsSendOnce) {
  struct Case {
    const char* name;
    std::vector<InputEvent> events;
    const char* bytes;
  } cases[] = {
      {"Ctrl+C with its copy event", {InputEvent::press(Key::C, kCtrl), InputEvent::copy()}, "03"},
      {"Ctrl+X", {InputEvent::press(Key::X, kCtrl)}, "18"},
      {"cut event", {InputEvent::cut()}, "18"},
      {"Ctrl+V with a paste", {InputEvent::press(Key::V, kCtrl), InputEvent::paste("hi")}, "68 69"},
      {"Shift+Insert with a paste", {InputEvent::press(Key::Insert, kShift), InputEvent::paste("hi")}, "68 69"},
      {"a consumed Ctrl+G", {[] {
                               // The flag is set after construction, so a lambda builds the event
                               // in place inside the initializer list. A consumed press must send
                               // nothing, where the same key unconsumed sends 07.
                               auto e = InputEvent::press(Key::G, kCtrl);
                               e.consumed = true;
                               return e;
                             }()},
       ""},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(encode_terminal_input(c.events, {})), c.bytes) << c.name;
}

// Frames recorded the way the window records them, with its copy and paste events, and the
// bytes the terminal sends for them.
TEST(TerminalInput, WindowFramesSendTheTerminalsShortcutsOnce) {
  struct Case {
    const char* name;
    const char* clipboard;
    std::function<void(app::FrameInput&)> record;
    const char* bytes;
  };
  // Captures by value because the returned recorder runs later, in the loop below, when this
  // lambda's parameters no longer exist.
  auto key = [](int k, int mods, int action = GLFW_PRESS) {
    return [=](app::FrameInput& in) { in.on_key(k, 0, action, mods); };
  };
  const int ctrl = GLFW_MOD_CONTROL, shift = GLFW_MOD_SHIFT;
  // With text on the clipboard the paste shortcuts send that text; with an empty one the key's own
  // sequence goes out instead, 16 for Ctrl+V and 1B 5B 32 7E for Shift+Insert. Ctrl+Shift+V and
  // Ctrl+Shift+C send nothing in either case.
  const Case cases[] = {
      {"Ctrl+V", "hi", key(GLFW_KEY_V, ctrl), "68 69"},
      {"Shift+Insert", "hi", key(GLFW_KEY_INSERT, shift), "68 69"},
      {"Ctrl+Shift+V", "hi", key(GLFW_KEY_V, ctrl | shift), ""},
      {"Ctrl+V, empty clipboard", "", key(GLFW_KEY_V, ctrl), "16"},
      {"Shift+Insert, empty clipboard", "", key(GLFW_KEY_INSERT, shift), "1B 5B 32 7E"},
      {"Ctrl+C", "", key(GLFW_KEY_C, ctrl), "03"},
      {"Ctrl+Shift+C", "", key(GLFW_KEY_C, ctrl | shift), ""},
      {"Ctrl+Insert", "", key(GLFW_KEY_INSERT, ctrl), "1B 5B 32 7E"},
      {"held Up", "",
       [](app::FrameInput& in) {
         in.on_key(GLFW_KEY_UP, 0, GLFW_PRESS, 0);
         in.on_key(GLFW_KEY_UP, 0, GLFW_REPEAT, 0);
         in.on_key(GLFW_KEY_UP, 0, GLFW_REPEAT, 0);
       },
       "1B 5B 41"},
      {"held Ctrl+V", "hi", key(GLFW_KEY_V, ctrl, GLFW_REPEAT), ""},
      {"Ctrl+V whose press a window chord took", "hi",
       [](app::FrameInput& in) {
         in.on_key(GLFW_KEY_V, 0, GLFW_PRESS, GLFW_MOD_CONTROL);
         // Consuming comes after the press is recorded and must take back the paste too: the
         // clipboard holds "hi", yet no byte may reach the terminal.
         in.consume_key(Key::V, kCtrl);
       },
       ""},
      {"typed text between keys", "",
       [](app::FrameInput& in) {
         in.on_char(U'l');
         in.on_key(GLFW_KEY_ENTER, 0, GLFW_PRESS, 0);
         // A character outside ASCII goes out as UTF-8, so U+00E9 becomes the two bytes C3 A9,
         // after the Enter that preceded it.
         in.on_char(U'\u00e9');
       },
       "6C 0D C3 A9"},
  };
  for (const Case& c : cases) {
    // A fresh recorder for each case keeps one case's events out of the next.
    app::FrameInput in;
    const std::string clip = c.clipboard;
    // The reader owns a copy of the text and is installed before any key is recorded. For the
    // empty clipboard it returns an empty string, not nullopt, so those cases cover text of length
    // zero.
    in.set_clipboard_reader([clip] { return std::optional<std::string>(clip); });
    c.record(in);
    EXPECT_EQ(hex(encode_terminal_input(terminal_events(in.events()), {})), c.bytes) << c.name;
  }
}

TEST(TerminalInput, PastesWrapOnlyWhenBracketedAndLoseEveryEscape) {
  const std::vector<InputEvent> ab = {InputEvent::paste("a\nb")};
  // The wrapper is ESC[200~ before and ESC[201~ after the text. The newline stays 0A and is not
  // turned into the 0D that Enter sends.
  EXPECT_EQ(hex(encode_terminal_input(ab, {false, true})), "1B 5B 32 30 30 7E 61 0A 62 1B 5B 32 30 31 7E");
  EXPECT_EQ(hex(encode_terminal_input(ab, {false, false})), "61 0A 62");

  // An early end marker inside the text cannot close the paste.
  const std::string hostile = "echo ok\x1b[201~\ntouch MARK\n";
  // Just the ESC byte is dropped; the "[201~" after it stays as ordinary text, leaving the final
  // marker as the one real end.
  EXPECT_EQ(paste_bytes(hostile, true), "\x1b[200~echo ok[201~\ntouch MARK\n\x1b[201~");
  EXPECT_EQ(paste_bytes(hostile, false), "echo ok[201~\ntouch MARK\n");
  // Text made of nothing but escapes shrinks to an empty result.
  EXPECT_EQ(paste_bytes("\x1b\x1b", false), "");
}

TEST(TerminalInput, EventsKeepTheirOrderInOneBuffer) {
  const std::vector<InputEvent> ev = {InputEvent::typed("l"), InputEvent::typed("s"),
                                      InputEvent::press(Key::Enter), InputEvent::release(Key::Enter),
                                      InputEvent::press(Key::Up), InputEvent::typed("\u00e9")};
  // Typed text, Enter and Up come out in event order, and the release between them adds nothing.
  EXPECT_EQ(encode_terminal_input(ev, {}), "ls\r\x1b[A\u00e9");
}

}  // namespace
}  // namespace drav::pane

namespace drav::pane {
namespace {

// Wheel steps as xterm reports them (buttons 64 and 65, SGR or the classic form, cells from
// 1), or as alternate-scroll arrow keys.
TEST(TerminalInput, WheelSendsMouseReportsOrArrowsOnTheAlternateScreen) {
  // A tracking value of 0 means the program asked for no mouse reports, which is what lets the
  // wheel fall back to arrow keys.
  auto modes = [](std::uint16_t tracking, bool sgr, bool alt, bool app_keys) {
    TerminalModes m;
    m.mouse_tracking = tracking;
    m.mouse_sgr = sgr;
    m.alt_screen = alt;
    m.app_cursor_keys = app_keys;
    return m;
  };
  // Positive notches scroll up and negative ones down. Cells count from 0 here, so column 4, row 2
  // is reported as 5;3.
  struct Case {
    const char* name;
    int notches;
    std::uint32_t col, row;
    TerminalModes modes;
    std::string bytes;
  };
  // The classic form adds 32 to each number: button 64 gives 96 (`), column 5 gives 37 (%) and row
  // 3 gives 35 (#). A coordinate must fit one byte, so it stops at 223, sent as 255. Two notches
  // make two reports, while a single notch makes three arrows on the alternate screen. Tracking
  // wins over arrows there, and the primary screen without tracking sends nothing.
  const Case cases[] = {
      {"sgr up", 1, 4, 2, modes(1000, true, true, false), "\x1b[<64;5;3M"},
      {"sgr down twice", -2, 0, 0, modes(1002, true, false, false), "\x1b[<65;1;1M\x1b[<65;1;1M"},
      {"classic up", 1, 4, 2, modes(1000, false, true, false), "\x1b[M`%#"},
      {"classic caps at 223", -1, 400, 300, modes(1003, false, false, false), std::string("\x1b[Ma") + char(255) + char(255)},
      {"alt screen arrows", -1, 3, 3, modes(0, false, true, false), "\x1b[B\x1b[B\x1b[B"},
      {"alt screen app keys", 1, 3, 3, modes(0, false, true, true), "\x1bOA\x1bOA\x1bOA"},
      {"primary screen, no mouse", 1, 3, 3, modes(0, true, false, false), ""},
      {"no step", 0, 3, 3, modes(1000, true, true, false), ""},
  };
  // Both sides go through hex because the capped report holds bytes of 255, which are not valid
  // UTF-8 and would print badly on failure.
  for (const Case& c : cases) EXPECT_EQ(hex(encode_wheel(c.notches, c.col, c.row, c.modes)), hex(c.bytes)) << c.name;
}

}  // namespace
}  // namespace drav::pane
