/*
 * Turns the input events of a frame into the bytes that a program in the terminal reads.
 * terminal_events picks the events the terminal takes, and encode_terminal_input walks a list in
 * order, giving key presses to append_key_press and pastes to append_paste. Wheel steps take their
 * own way through encode_wheel. The modes are passed in by the caller and nothing is remembered
 * between calls, so equal input gives equal bytes.
 */
#include "pane/interactive/terminal_input.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace drav::pane {

void append_paste(std::string& out, std::string_view text, bool bracketed) {
  const std::size_t start = out.size();
  // Dropping ESC bytes only shortens the text, so this is an upper bound: a bracketed paste of
  // "ab" needs at most 2 + 12 = 14 bytes.
  const std::size_t most = text.size() + (bracketed ? kPasteStart.size() + kPasteEnd.size() : 0);
  // Writes straight into the grown buffer, without filling it first.
  out.resize_and_overwrite(start + most, [&](char* buf, std::size_t) {
    char* dst = buf + start;
    if (bracketed) dst = std::copy(kPasteStart.begin(), kPasteStart.end(), dst);
    // Whole stretches between ESC bytes are copied at once; pastes rarely hold any.
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
      const void* esc = std::memchr(p, 0x1b, std::size_t(end - p));
      const char* stop = esc ? static_cast<const char*>(esc) : end;
      std::memcpy(dst, p, std::size_t(stop - p));
      dst += stop - p;
      // Steps over the ESC alone and keeps what follows it: ESC[201~ inside the text arrives as
      // the plain characters [201~.
      p = esc ? stop + 1 : end;
    }
    if (bracketed) dst = std::copy(kPasteEnd.begin(), kPasteEnd.end(), dst);
    // This is the length of the whole string, including what stood before `start`, not just the
    // bytes added.
    return std::size_t(dst - buf);
  });
}

std::string paste_bytes(std::string_view text, bool bracketed) {
  std::string out;
  append_paste(out, text, bracketed);
  return out;
}

namespace {

std::string_view function_key(Key key) {
  static constexpr std::array<std::string_view, 12> kF = {
      "\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",   "\x1b[15~", "\x1b[17~",
      "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~"};
  // Counts on F1 to F12 being consecutive in Key; other keys fall outside 0 to 11 and give an
  // empty view, which adds no bytes.
  const int i = int(key) - int(Key::F1);
  return i >= 0 && i < 12 ? kF[std::size_t(i)] : std::string_view{};
}

bool terminal_copy(const InputEvent& e) {
  return e.key == Key::C && e.mods.ctrl && !e.mods.shift;
}

bool terminal_paste(const InputEvent& e) {
  if (e.text.empty()) return false;
  return (e.key == Key::V && e.mods.ctrl && !e.mods.shift) || (e.key == Key::Insert && e.mods.shift && !e.mods.ctrl);
}

}  // namespace

std::vector<InputEvent> terminal_events(std::span<const InputEvent> frame) {
  std::vector<InputEvent> out;
  out.reserve(frame.size());
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const InputEvent& e = frame[i];
    if (e.repeat) continue;
    if (e.kind == InputEventKind::Copy || e.kind == InputEventKind::Paste) {
      // Checks the raw frame rather than `out`: the press must stand directly before the event, so
      // a copy or paste at index 0 is dropped.
      const bool after_press = i > 0 && frame[i - 1].is_press() && frame[i - 1].key == e.key && frame[i - 1].mods == e.mods;
      const bool taken = e.kind == InputEventKind::Copy ? terminal_copy(e) : terminal_paste(e);
      if (!after_press || !taken) continue;
    }
    out.push_back(e);
  }
  return out;
}

void append_key_press(std::string& out, Key key, KeyMods mods, bool app_cursor_keys, bool paste_in_frame,
                      bool copy_in_frame) {
  if (mods.ctrl && !mods.shift && is_letter(key)) {
    // The copy and paste events carry these presses.
    if (key == Key::V && paste_in_frame) return;
    if (key == Key::C && copy_in_frame) return;
    // Ctrl+A to Ctrl+Z become 1 to 26, so Ctrl+D sends 4; the letters must stay consecutive in
    // Key.
    out.push_back(char(int(key) - int(Key::A) + 1));
    return;
  }
  // Up is ESC O A in application cursor mode and ESC [ A otherwise; Home and End follow the same
  // switch.
  const char p = app_cursor_keys ? 'O' : '[';
  auto cursor = [&](char final) {
    out.push_back('\x1b');
    out.push_back(p);
    out.push_back(final);
  };
  switch (key) {
    case Key::Up: return cursor('A');
    case Key::Down: return cursor('B');
    case Key::Right: return cursor('C');
    case Key::Left: return cursor('D');
    case Key::Home: return cursor('H');
    case Key::End: return cursor('F');
    case Key::Escape: out.push_back('\x1b'); return;
    case Key::Tab: out += mods.shift ? "\x1b[Z" : "\t"; return;
    case Key::Backspace: out.push_back('\x7f'); return;
    case Key::Enter:
      if (!mods.ctrl) out.push_back('\r');
      return;
    case Key::Insert:
      // Shift+Insert is the paste shortcut; its paste event carries the text.
      if (mods.shift && paste_in_frame) return;
      out += "\x1b[2~";
      return;
    case Key::Delete: out += "\x1b[3~"; return;
    case Key::PageUp: out += "\x1b[5~"; return;
    case Key::PageDown: out += "\x1b[6~"; return;
    default: out += function_key(key); return;
  }
}

std::string encode_terminal_input(std::span<const InputEvent> events, TerminalModes modes) {
  // The flags need a pass of their own because a paste event follows its key press: in a single
  // pass Ctrl+V would send byte 22 before the pasted text.
  bool paste_in_frame = false;
  bool copy_in_frame = false;
  for (const InputEvent& e : events) {
    if (e.consumed) continue;
    paste_in_frame |= e.kind == InputEventKind::Paste;
    copy_in_frame |= e.kind == InputEventKind::Copy;
  }
  std::string out;
  for (const InputEvent& e : events) {
    if (e.consumed) continue;
    switch (e.kind) {
      case InputEventKind::Copy: out.push_back('\x03'); break;
      case InputEventKind::Cut: out.push_back('\x18'); break;
      case InputEventKind::Paste: append_paste(out, e.text, modes.bracketed_paste); break;
      case InputEventKind::Text: out += e.text; break;
      case InputEventKind::Key:
        if (e.pressed && e.key)
          append_key_press(out, *e.key, e.mods, modes.app_cursor_keys, paste_in_frame, copy_in_frame);
        break;
    }
  }
  return out;
}

std::string encode_wheel(int notches, std::uint32_t col, std::uint32_t row, const TerminalModes& modes) {
  std::string out;
  if (notches == 0) return out;
  const bool up = notches > 0;
  // The cap keeps one big wheel jump from flooding the program: at most 64 reports or 64 * 3 = 192
  // arrows.
  const int n = std::min(std::abs(notches), 64);
  if (modes.mouse_tracking != 0) {
    const int button = up ? 64 : 65;
    for (int i = 0; i < n; ++i) {
      if (modes.mouse_sgr) {
        out += "\x1b[<" + std::to_string(button) + ";" + std::to_string(col + 1) + ";" + std::to_string(row + 1) + "M";
      } else {
        // The classic form carries 223 columns and rows at most, each byte offset by 32.
        out += "\x1b[M";
        out.push_back(char(32 + button));
        // Column 300 becomes min(301, 223) + 32 = 255, the largest value a byte holds.
        out.push_back(char(32 + std::min<std::uint32_t>(col + 1, 223)));
        out.push_back(char(32 + std::min<std::uint32_t>(row + 1, 223)));
      }
    }
    return out;
  }
  if (!modes.alt_screen) return out;
  const char p = modes.app_cursor_keys ? 'O' : '[';
  for (int i = 0; i < n * kWheelArrowsPerNotch; ++i) {
    out.push_back('\x1b');
    out.push_back(p);
    out.push_back(up ? 'A' : 'B');
  }
  return out;
}

}  // namespace drav::pane
