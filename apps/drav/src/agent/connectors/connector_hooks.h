#pragma once
// What the connector code uses of the key store and the MCP client. Those sit above this
// folder (the MCP client reads the catalogue), so they are reached through slots that the
// program fills at start-up (agent/mcp/connector_tokens); an empty slot fails or does the least.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drav/core/atomic_file.h"

namespace drav::connectors {

struct ConnectorEntry;
struct ConnectorToken;

struct ConnectorSecrets {
  // The store's value for a name (its cache, then the credential store).
  std::function<std::optional<std::string>(const std::string&)> get;
  // keys.json's value for a name unless blank.
  std::function<std::optional<std::string>(const std::string&)> file_has;
  // Stores a scoped secret: credential store first, keys.json as the fallback; false when neither took it.
  std::function<bool(const std::string&, const std::string&)> put;
  // True when anything was removed.
  std::function<bool(const std::string&)> remove;
  std::function<void()> bump_generation;
  // keys.json whole, for a caller that looks up many names at once.
  std::function<std::map<std::string, std::string>()> file_all;
  // keys.json's names with the prefix, sorted.
  std::function<std::vector<std::string>(std::string_view)> names_with_prefix;
};

// A secret pair of a custom server's environment.
using SecretPair = std::pair<std::string, std::string>;

// The custom server of the form: its environment names carry empty values.
struct CustomServer {
  std::string name;
  std::string command;
  std::vector<std::string> args;
  std::vector<std::string> env_names;
};

struct McpHooks {
  std::function<void()> reload_mcp_sources;
  std::function<void()> clear_mcp_server_cache;
  std::function<void(const std::string& id, const ConnectorToken&)> save_oauth_tokens;
  // Into mcp.json under the top-level key, secrets into the key store: nothing, or a failure text.
  std::function<std::optional<std::string>(const std::string& top_key, const CustomServer&,
                                           const std::vector<SecretPair>&)>
      add_mcp_server;
  std::function<std::optional<std::string>(const std::string& name)> save_mcp_servers;
  std::function<std::optional<std::string>(const ConnectorEntry&, std::shared_ptr<std::atomic<bool>>)> oauth_sign_in;
};

void set_connector_secrets(ConnectorSecrets secrets);
const ConnectorSecrets& connector_secrets();
// Slots left empty keep the least forms below.
void set_mcp_hooks(McpHooks hooks);

// The calls through the slots.
void reload_mcp_sources();
void clear_mcp_server_cache();
void save_oauth_tokens(const std::string& id, const ConnectorToken& token);
std::optional<std::string> add_mcp_server(const std::string& top_key, const CustomServer& server,
                                          const std::vector<SecretPair>& secrets);
std::optional<std::string> save_mcp_servers(const std::string& name);
std::optional<std::string> oauth_sign_in(const ConnectorEntry& entry, std::shared_ptr<std::atomic<bool>> cancel);

// The system's text for a failed file write.
std::string file_error_text(const core::WriteFailure& f);


}  // namespace drav::connectors
