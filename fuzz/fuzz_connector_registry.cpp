// Registry texts of any shape: every kept entry passes the id rule and has a name and an
// endpoint, all trimmed, and the reader never keeps more entries than the text holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "agent/connectors/connector_entry.h"
#include "drav/core/unicode.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto read = drav::connectors::read_registry_text(text);
  fuzz::check(read.is_list || read.entries.empty());
  for (const auto& e : read.entries) {
    fuzz::check(drav::connectors::connector_id_ok(e.id));
    fuzz::check(!e.name.empty() && drav::core::trim(e.name) == e.name);
    fuzz::check(!e.endpoint.empty() && drav::core::trim(e.endpoint) == e.endpoint);
    if (e.oauth.authorize_url) fuzz::check(!e.oauth.authorize_url->empty());
  }
  fuzz::check(read.entries.size() <= size / 8 + 1);
  return 0;
}
