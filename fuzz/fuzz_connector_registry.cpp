// Registry texts of any shape: the one-pass reader keeps exactly the entries that the
// document reader keeps, every kept entry passes the id rule and has a trimmed name and
// endpoint.
#include <cstddef>
#include <cstdint>
#include <string>

#include "agent/connectors/connector_entry.h"
#include "drav/core/json/value.h"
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
  std::vector<drav::connectors::ConnectorEntry> slow;
  bool slow_list = false;
  if (auto v = drav::json::parse_value(text); v && v->is_object())
    if (auto list = v->find("connectors"); list != v->end() && list->is_array()) {
      slow_list = true;
      for (const auto& item : *list)
        if (auto e = drav::connectors::read_connector_entry(item)) slow.push_back(std::move(*e));
    }
  fuzz::check(read.is_list == slow_list);
  fuzz::check(read.entries == slow);
  return 0;
}
