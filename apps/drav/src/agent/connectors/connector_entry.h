#pragma once
// One connector of the relay's registry and the reader of the registry text: every field has
// a default, and only the id, name and endpoint decide whether an entry is kept.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/json/value_fwd.h"

namespace drav::connectors {

// The members of the entry's nested "oauth" object.
struct ConnectorOAuth {
  std::string client_id;
  std::vector<std::string> scopes;  // string elements only, untrimmed
  std::optional<std::string> authorize_url;
  std::optional<std::string> token_url;
  bool operator==(const ConnectorOAuth&) const = default;
};

struct ConnectorEntry {
  std::string id;
  std::string name;
  std::string endpoint;
  std::string tagline;
  std::string category;
  std::string transport;
  std::string auth;  // "none", "bearer", "oauth", ...
  ConnectorOAuth oauth;
  std::string disclosure;
  std::uint32_t disclosure_version = 0;
  std::string icon_url;
  std::string docs_url;
  std::string privacy_url;
  std::string status;  // only "published" is offered
  bool featured = false;
  std::int64_t sort = 0;
  bool operator==(const ConnectorEntry&) const = default;
};

// 2 to 32 bytes, each a digit, a lowercase ASCII letter or a hyphen.
bool connector_id_ok(std::string_view id);

// None when the value is not an object or its id, name or endpoint fails.
std::optional<ConnectorEntry> read_connector_entry(const json::Value& v);

struct RegistryText {
  bool is_list = false;  // an object whose "connectors" member is an array
  std::vector<ConnectorEntry> entries;
};
RegistryText read_registry_text(std::string_view text);

// The kept entries in order; text that is not a connector list gives none.
std::vector<ConnectorEntry> parse_connector_registry(std::string_view text);

}  // namespace drav::connectors
