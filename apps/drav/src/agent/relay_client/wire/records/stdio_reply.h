#pragma once
// Waiting for the reply with the id 2 of a stdio MCP server on its standard output.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "drav/core/channel.h"
#include "drav/core/json/free_value.h"
#include "drav/platform/command.h"

namespace drav::relay {

struct StdioReply {
  enum class Kind { Result, ServerError, Closed, ReadFailed };
  Kind kind = Kind::Closed;
  json::FreeValue result;  // Result: the reply's "result" (null when it had none)
  std::string error;       // ServerError "<mcp: ...>", ReadFailed "<mcp: read failed: ...>"
};

inline constexpr std::size_t kStdioReadBuffer = 8192;
// A line longer than this (the HTTP session's body limit) is dropped up to its line feed.
inline constexpr std::size_t kStdioMaxLine = 2'097'152;

// False when the line was the reply (the slot then holds it); true to read on.
bool check_reply_line(std::optional<StdioReply>& slot, std::string_view line);

// Reads lines until the reply with the id 2; closes the output before returning.
StdioReply read_stdio_reply(platform::UniqueFd out);

// Thread body: reads the reply and posts it once; a receiver that has gone drops it.
void stdio_reply_reader(platform::UniqueFd out, core::Sender<StdioReply> reply);

}  // namespace drav::relay
