#pragma once
// Least form of the brand icons the marks ask for, until their owner lands; the real one
// replaces this file.
#include <cstdint>
#include <string_view>

namespace drav::cards {

// No embedded brand images exist yet: always nothing, so the marks fall back to the plug.
// Returns an opaque texture id (0: none).
std::uintptr_t load_agent_icons(std::string_view name);

}  // namespace drav::cards
