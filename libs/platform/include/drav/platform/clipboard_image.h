#pragma once
// The clipboard's image as PNG bytes: the X CLIPBOARD when a display is there (formats asked
// first, large transfers followed), else `wl-paste` under Wayland. Blocking: call it from a
// worker.
#include <chrono>
#include <cstdint>
#include <vector>

#include "drav/core/result.h"

namespace drav::platform {

inline constexpr std::chrono::milliseconds kClipboardImageWait{2000};

// NotFound when the clipboard holds no PNG image (or nothing at all).
Result<std::vector<std::uint8_t>> read_clipboard_png(std::chrono::milliseconds timeout = kClipboardImageWait);

}  // namespace drav::platform
