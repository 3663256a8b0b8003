// Connector kinds from any result text: a kind is found only when nlohmann reads the same
// text as an object whose "kind" is that string.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "agent/relay_client/mcp_tool.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto kind = drav::relay::connector_card_kind(text);
  if (!kind) return 0;
  auto doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object() || !doc.contains("kind") || doc["kind"] != *kind) std::abort();
  if (kind->size() < 4 || (*kind)[2] != '.') std::abort();
  return 0;
}
