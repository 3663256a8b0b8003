#include "pane/interactive/terminal_input.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace drav::pane {

void append_paste(std::string& out, std::string_view text, bool bracketed) {
  const std::size_t start = out.size();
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
      p = esc ? stop + 1 : end;
    }
    if (bracketed) dst = std::copy(kPasteEnd.begin(), kPasteEnd.end(), dst);
    return std::size_t(dst - buf);
  });
}

std::string paste_bytes(std::string_view text, bool bracketed) {
  std::string out;
  append_paste(out, text, bracketed);
  return out;
}

namespace {

std::string_view function_key(TermKey key) {
  static constexpr std::array<std::string_view, 12> kF = {
      "\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",   "\x1b[15~", "\x1b[17~",
      "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~"};
  const int i = int(key) - int(TermKey::F1);
  return i >= 0 && i < 12 ? kF[std::size_t(i)] : std::string_view{};
}

}  // namespace

void append_key_press(std::string& out, TermKey key, KeyMods mods, bool app_cursor_keys,
                      bool paste_in_frame, bool copy_in_frame) {
  if (mods.ctrl && !mods.shift && is_letter(key)) {
    // The copy and paste events carry these presses.
    if (key == TermKey::V && paste_in_frame) return;
    if (key == TermKey::C && copy_in_frame) return;
    out.push_back(char(int(key) - int(TermKey::A) + 1));
    return;
  }
  const char p = app_cursor_keys ? 'O' : '[';
  auto cursor = [&](char final) {
    out.push_back('\x1b');
    out.push_back(p);
    out.push_back(final);
  };
  switch (key) {
    case TermKey::Up: return cursor('A');
    case TermKey::Down: return cursor('B');
    case TermKey::Right: return cursor('C');
    case TermKey::Left: return cursor('D');
    case TermKey::Home: return cursor('H');
    case TermKey::End: return cursor('F');
    case TermKey::Escape: out.push_back('\x1b'); return;
    case TermKey::Tab: out += mods.shift ? "\x1b[Z" : "\t"; return;
    case TermKey::Backspace: out.push_back('\x7f'); return;
    case TermKey::Enter:
      if (!mods.ctrl) out.push_back('\r');
      return;
    case TermKey::Insert:
      // Shift+Insert is the paste shortcut; its paste event carries the text.
      if (mods.shift && paste_in_frame) return;
      out += "\x1b[2~";
      return;
    case TermKey::Delete: out += "\x1b[3~"; return;
    case TermKey::PageUp: out += "\x1b[5~"; return;
    case TermKey::PageDown: out += "\x1b[6~"; return;
    default: out += function_key(key); return;
  }
}

std::string encode_terminal_input(std::span<const InputEvent> events, TerminalModes modes) {
  bool paste_in_frame = false;
  bool copy_in_frame = false;
  for (const InputEvent& e : events) {
    if (e.consumed) continue;
    paste_in_frame |= e.kind == InputKind::Paste;
    copy_in_frame |= e.kind == InputKind::Copy;
  }
  std::string out;
  for (const InputEvent& e : events) {
    if (e.consumed) continue;
    switch (e.kind) {
      case InputKind::Copy: out.push_back('\x03'); break;
      case InputKind::Cut: out.push_back('\x18'); break;
      case InputKind::Paste: append_paste(out, e.text, modes.bracketed_paste); break;
      case InputKind::Text: out += e.text; break;
      case InputKind::Key:
        if (e.pressed)
          append_key_press(out, e.key, e.mods, modes.app_cursor_keys, paste_in_frame, copy_in_frame);
        break;
    }
  }
  return out;
}

}  // namespace drav::pane
