#pragma once
// The bytes a VT/xterm-style terminal sends for the keys, text and pastes of one frame.
// Pure: no window and no session, so the tables are checked directly.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pane/input_event.h"

namespace drav::pane {

struct TerminalModes {
  bool app_cursor_keys = false;
  bool bracketed_paste = false;
  std::uint16_t mouse_tracking = 0;  // 1000, 1002 or 1003 while the program wants reports
  bool mouse_sgr = false;
  bool alt_screen = false;
};

// Arrow presses per wheel notch on the alternate screen, as other terminals send.
inline constexpr int kWheelArrowsPerNotch = 3;

inline constexpr std::string_view kPasteStart = "\x1b[200~";
inline constexpr std::string_view kPasteEnd = "\x1b[201~";

// Appends text that goes to the program as a paste: every ESC is removed first, so the text
// can never end a bracketed paste early or smuggle an escape sequence; then it is wrapped in
// ESC[200~ … ESC[201~ when the program asked for bracketed paste. Keys, pasted text, compose
// text and dictated text all go out through here.
void append_paste(std::string& out, std::string_view text, bool bracketed);
std::string paste_bytes(std::string_view text, bool bracketed);

// The frame's events that the terminal takes, in order. Held keys are not repeated to the
// program, and a copy or paste event counts only behind its own key press (a window chord
// may have taken the press) and for the terminal's shortcuts: Ctrl+C for copy, Ctrl+V and
// Shift+Insert with some text for paste.
std::vector<InputEvent> terminal_events(std::span<const InputEvent> frame);

// The bytes of one key press, or none (appended to `out`). `paste_in_frame` and
// `copy_in_frame` say whether the frame holds those events, whose key presses add nothing.
void append_key_press(std::string& out, Key key, KeyMods mods, bool app_cursor_keys, bool paste_in_frame,
                      bool copy_in_frame);

// The bytes for `notches` wheel steps (positive: away from the user) over cell (col, row),
// both from 0: mouse reports (buttons 64/65, SGR or the classic form) when the program asked
// for them, else Up/Down arrows on the alternate screen as xterm's alternate scroll sends,
// else nothing (the primary screen has no scrollback to move).
std::string encode_wheel(int notches, std::uint32_t col, std::uint32_t row, const TerminalModes& modes);

// All unconsumed events of the frame, encoded in order.
std::string encode_terminal_input(std::span<const InputEvent> events, TerminalModes modes);

}  // namespace drav::pane
