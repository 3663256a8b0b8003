#pragma once
// Least forms of neighbouring helpers that the cards need before their owners land; the real
// ones replace this file.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "drav/ui/font_id.h"

namespace drav::cards {

// The text unchanged when it fits, else the longest prefix (whole characters) plus "…".
std::string truncate_to_width(std::string_view text, ui::FontId font, float max_width);

// "{}h {}m" from an hour, "{}m {}s" from a minute, else "{}s".
std::string format_run_time(std::uint64_t seconds);

// "%-d %b %Y" of a UTC time (the day it falls on).
std::string format_short_date(std::chrono::sys_seconds utc);

// No embedded brand images exist yet: always nothing, so the marks fall back to the plug.
// Returns an opaque texture id (0: none).
std::uintptr_t load_agent_icons(std::string_view name);

// Opens a URL with the desktop's opener (xdg-open, then gio open); failures are ignored.
void open_external(std::string_view url);

}  // namespace drav::cards
