#pragma once
// What the MCP sources read of the account's connector registry, under the names the sources
// use: the entries, the catalogue and its loads live with the connector registry.
#include <memory>
#include <vector>

#include "agent/connectors/connector_catalogue.h"
#include "agent/connectors/registry_fetch.h"

namespace drav::agent::mcp {

using ConnectorEntry = connectors::ConnectorEntry;
using ConnectionState = connectors::ConnectorSignIn;
using CatalogueConnector = connectors::ConnectorListItem;
using ConnectorCatalogue = std::vector<CatalogueConnector>;

using connectors::build_connector_list;
using connectors::clear_connector_caches;
using connectors::read_cached_connector_registry;

inline void publish_connector_catalogue(ConnectorCatalogue list) {
  connectors::publish_connector_catalogue(std::make_shared<const ConnectorCatalogue>(std::move(list)));
}
inline std::shared_ptr<const ConnectorCatalogue> connector_registry_snapshot() { return connectors::connector_catalogue(); }
inline void start_connector_catalogue_load() { (void)connectors::start_connector_catalogue_load(); }

}  // namespace drav::agent::mcp
