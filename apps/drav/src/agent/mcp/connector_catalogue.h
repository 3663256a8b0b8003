#pragma once
// What the MCP sources read of the account's connector registry: the cached registry file,
// the published connectors with their connection state, and the process-wide snapshot.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drav::agent::mcp {

struct ConnectorEntry {
  std::string id;
  std::string name;
  std::string endpoint;
  std::string auth;
  std::string client_id;
  std::vector<std::string> scopes;
  std::optional<std::string> authorize_url;
  std::optional<std::string> token_url;
  std::string status;
};

enum class ConnectionState : std::uint8_t { not_connected, connected, needs_reconnect };

struct CatalogueConnector {
  ConnectorEntry entry;
  ConnectionState state = ConnectionState::not_connected;
};
using ConnectorCatalogue = std::vector<CatalogueConnector>;

// connectors-registry.json of the configuration folder; missing or unreadable gives none.
std::vector<ConnectorEntry> read_cached_connector_registry();
// The published ones, each with the state of its stored sign-in.
ConnectorCatalogue build_connector_list(const std::vector<ConnectorEntry>& registry);
void publish_connector_catalogue(ConnectorCatalogue list);
std::shared_ptr<const ConnectorCatalogue> connector_registry_snapshot();
// Drops the snapshot and the loaded server list, so the next reader loads both again.
void clear_connector_caches();
// Loads the cached registry on a thread of its own unless such a load is running.
void start_connector_catalogue_load();
// The relay's registry; until its download lands here, the cached file's published connectors.
std::expected<ConnectorCatalogue, std::string> fetch_connector_registry();

}  // namespace drav::agent::mcp
