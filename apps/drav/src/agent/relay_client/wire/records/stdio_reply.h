#pragma once
// Waiting for one reply of a stdio MCP server on its standard output.
#include <cstdint>
#include <string>

#include "drav/core/channel.h"
#include "drav/core/json/free_value.h"
#include "drav/platform/command.h"

namespace drav::relay {

struct StdioReply {
  enum class Kind { Result, Error, Ended };
  Kind kind = Kind::Ended;
  json::FreeValue result;  // Kind::Result: the reply's "result" (null when it had none)
  std::string error;       // Kind::Error: "<mcp: ...>"
};

inline constexpr std::size_t kStdioReadBuffer = 8192;
// A longer line is skipped whole: no answer is that big, and memory stays bounded.
inline constexpr std::size_t kStdioMaxLine = 64u << 20;

// Reads lines until the one whose "id" is the given integer; closes the output before returning.
StdioReply read_stdio_reply(platform::UniqueFd out, std::int64_t id = 2);

// Thread body: reads the reply and posts it once; a receiver that has gone drops it.
void stdio_reply_reader(platform::UniqueFd out, core::Sender<StdioReply> reply, std::int64_t id = 2);

}  // namespace drav::relay
