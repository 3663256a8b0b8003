#pragma once
// Waiting for one reply (id 2) of a stdio MCP server on its standard output.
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

// Reads lines until the one whose "id" is the integer 2; closes the output before returning.
StdioReply read_stdio_reply(platform::UniqueFd out);

// Thread body: reads the reply and posts it once; a receiver that has gone drops it.
void stdio_reply_reader(platform::UniqueFd out, core::Sender<StdioReply> reply);

}  // namespace drav::relay
