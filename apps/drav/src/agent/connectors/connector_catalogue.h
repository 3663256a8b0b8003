#pragma once
// Connector sign-ins in the key store and the process-wide catalogue: the published registry
// entries with their sign-in state, shared by counted handle and replaced whole.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/connectors/connector_entry.h"
#include "drav/core/result.h"

namespace drav::connectors {

enum class ConnectorSignIn : std::uint8_t { none, signed_in, needs_reconnect };

struct ConnectorListItem {
  ConnectorEntry entry;
  ConnectorSignIn sign_in = ConnectorSignIn::none;
  bool operator==(const ConnectorListItem&) const = default;
};

struct ConnectorToken {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::optional<std::uint64_t> expires_at;
  bool needs_reconnect = false;
  bool operator==(const ConnectorToken&) const = default;
};

}  // namespace drav::connectors
namespace drav::json {
struct TypeDesc;
template <class T>
struct Tag;
}  // namespace drav::json
namespace drav::connectors {
const json::TypeDesc& json_desc(json::Tag<ConnectorToken>);

using ConnectorCatalogue = std::shared_ptr<const std::vector<ConnectorListItem>>;

inline constexpr std::string_view kConnectorSecretPrefix = "connector:";
inline constexpr std::size_t kMaxPastedKeyBytes = 8192;
// Stored as the sign-in of a connector that needs no credential.
inline constexpr std::string_view kNoCredentialMarker = "\xC2\xB7none\xC2\xB7";

// The stored sign-in: the credential store, then keys.json; none when absent or unreadable.
std::optional<ConnectorToken> load_connector_token(std::string_view id);
// A token from the stored text; none when it is not JSON or has no access token.
std::optional<ConnectorToken> read_connector_token(std::string_view text);
// The stored form: {"access_token", "refresh_token", "expires_at", "needs_reconnect"}.
std::string connector_token_text(const ConnectorToken& token);
// Trims, checks the length and stores the key as the connector's sign-in.
Status save_connector_api_key(std::string_view id, std::string_view pasted);
// Removes the sign-in; other processes are told when something was removed.
void delete_connector_token(std::string_view id);

// Published entries in order, each with its sign-in.
std::vector<ConnectorListItem> build_connector_list(const std::vector<ConnectorEntry>& entries);

// The catalogue; null while absent or when its lock is poisoned.
ConnectorCatalogue connector_catalogue();
// A poisoned lock leaves the catalogue as it was.
void publish_connector_catalogue(ConnectorCatalogue list);
// Counts replacements of the catalogue, so what is derived from connector data can follow.
std::uint64_t connector_catalogue_generation();
// The MCP client's server list, then the catalogue, become absent.
void clear_connector_caches();

// True while a load from the cache file runs.
bool connector_catalogue_loading();
// Starts the load on a detached thread unless one runs; true when started. `repaint` runs
// after the publish.
bool start_connector_catalogue_load(std::function<void()> repaint = {});
// The load itself, on the calling thread: cache file, key store, publish.
void load_connector_catalogue();
// Builds and publishes the catalogue on the calling thread when it is absent.
void ensure_connector_registry();

}  // namespace drav::connectors
