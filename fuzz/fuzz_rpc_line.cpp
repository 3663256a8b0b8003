// JSON-RPC lines of the MCP server: any bytes classify without a crash, requests keep an id
// that is not null, and the answer envelopes written for them parse back with that id.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "agent/mcp_serve/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::mcp_serve;
  std::string_view line(reinterpret_cast<const char*>(data), size);
  RpcMessage m = classify_rpc_line(line);
  if (m.kind == RpcMessage::Kind::Request && m.id.is_null()) std::abort();
  if (m.kind == RpcMessage::Kind::Notification && !m.id.is_null()) std::abort();
  if (m.kind == RpcMessage::Kind::Request) {
    auto answer = drav::json::parse_value(rpc_error_response(m.id, -32601, "method not found: " + m.method));
    if (!answer || (*answer)["id"] != m.id) std::abort();
    ClientInfo info = negotiate_client(m.params);
    if (info.name.empty()) std::abort();
  }
  return 0;
}
