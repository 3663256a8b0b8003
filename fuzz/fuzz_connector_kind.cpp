// Connector kinds from any result text: the streaming check must agree with nlohmann's full
// parse, both ways — a kind is found exactly when the parsed text is an object whose "kind" is
// a string of the table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "agent/relay_client/tools/mcp_tool.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto kind = drav::relay::connector_card_kind(text);
  // nlohmann stops at a NUL byte and takes what came before it; no JSON text holds a raw NUL, so
  // such a text is never a card.
  if (text.find('\0') != std::string::npos) {
    if (kind) std::abort();
    return 0;
  }
  auto doc = nlohmann::json::parse(text, nullptr, false);
  std::optional<std::string> parsed;
  if (doc.is_object())
    if (auto it = doc.find("kind"); it != doc.end() && it->is_string()) parsed = it->get<std::string>();
  if (kind && kind != parsed) std::abort();
  if (kind && (kind->size() < 4 || (*kind)[2] != '.')) std::abort();
  // A string kind the check refused must be outside the table: asking for it alone agrees.
  if (!kind && parsed) {
    const std::string alone = nlohmann::json{{"kind", *parsed}}.dump();
    if (drav::relay::connector_card_kind(alone)) std::abort();
  }
  return 0;
}
