#pragma once
// Paste failures that the window toolkit reports only through the leveled log: the
// capture keeps a cleaned, masked reason for the frame loop to show or act on.
#include <optional>
#include <string>
#include <string_view>

#include "drav/core/log.h"

namespace drav::core {

// Target of records from the toolkit's clipboard reads.
inline constexpr std::string_view kClipboardLogTarget = "glfw::clipboard";

struct ClipboardPasteError {
  std::string reason;  // at most 160 characters
  std::string label;   // "wayland" or "x11"
};

// Called for every record that passes the maximum level; acts only on paste errors.
void capture_clipboard_paste_error(log::Level level, std::string_view target,
                                   std::string_view message);
// The newest capture, leaving the slot empty.
std::optional<ClipboardPasteError> take_clipboard_paste_error();
// True when the reason only says the clipboard holds nothing pasteable as text.
bool is_benign_clipboard_error(std::string_view reason);

}  // namespace drav::core
