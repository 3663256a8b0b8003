#pragma once
// The kind of a tool by its name, for the icons and titles of tool cards.
#include <cstdint>
#include <string_view>

namespace drav::agent {

enum class ToolKind : std::uint8_t { Read = 0, Write = 1, Command = 2, Search = 3, Web = 4, Agent = 5, Other = 6 };

// The first keyword list (read, write, command, search, web, agent) with a word inside the
// ASCII-lower-cased name; Other when none has.
ToolKind classify_tool_name(std::string_view name);

}  // namespace drav::agent
