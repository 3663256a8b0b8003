/*
 * Keeps two process-wide sets of callbacks, one for secrets and one for the MCP client, and routes
 * the connector code's calls through them. The setters replace a whole set under one mutex. Each
 * forwarding call takes its own copy of the MCP hooks, runs the matching one if it is filled, and
 * otherwise takes a fallback.
 */
#include "agent/connectors/connector_hooks.h"

#include <mutex>

#include "agent/connectors/connector_catalogue.h"
#include "drav/core/atomic_file.h"

namespace drav::connectors {
namespace {

std::mutex g_mu;
ConnectorSecrets& secrets_slot() {
  static ConnectorSecrets s;
  return s;
}
McpHooks& hooks_slot() {
  static McpHooks h;
  return h;
}

// Returns a copy so that the mutex is free again before a hook runs; a hook may then call back
// into these functions without locking the mutex twice.
McpHooks hooks() {
  std::lock_guard lock(g_mu);
  return hooks_slot();
}

}  // namespace

void set_connector_secrets(ConnectorSecrets secrets) {
  std::lock_guard lock(g_mu);
  secrets_slot() = std::move(secrets);
}

const ConnectorSecrets& connector_secrets() { return secrets_slot(); }

void set_mcp_hooks(McpHooks h) {
  std::lock_guard lock(g_mu);
  hooks_slot() = std::move(h);
}

// An OS code of zero means there is no system error to describe, so the kind's name stands in.
std::string file_error_text(const core::WriteFailure& f) {
  if (f.os_code != 0) return std::error_code(f.os_code, std::generic_category()).message();
  return std::string(io_kind_name(f.kind));
}

// A filled hook replaces the fallback entirely: the cache clearing and registry load below are
// then not run from here.
void reload_mcp_sources() {
  if (auto h = hooks(); h.reload_mcp_sources) return h.reload_mcp_sources();
  clear_connector_caches();
  ensure_connector_registry();
}

void clear_mcp_server_cache() {
  if (auto h = hooks(); h.clear_mcp_server_cache) h.clear_mcp_server_cache();
}

void save_oauth_tokens(const std::string& id, const ConnectorToken& token) {
  if (auto h = hooks(); h.save_oauth_tokens) return h.save_oauth_tokens(id, token);
  const ConnectorSecrets& s = connector_secrets();
  if (s.put) (void)s.put(std::string(kConnectorSecretPrefix) + id, connector_token_text(token));
}

// Nothing means success, so the empty slot must return a text, or the caller would report a server
// that was not added.
std::optional<std::string> add_mcp_server(const std::string& top_key, const CustomServer& server,
                                          const std::vector<SecretPair>& secrets) {
  if (auto h = hooks(); h.add_mcp_server) return h.add_mcp_server(top_key, server, secrets);
  return "Drav could not read your server list. Open the file and check it.";
}

std::optional<std::string> save_mcp_servers(const std::string& name) {
  if (auto h = hooks(); h.save_mcp_servers) return h.save_mcp_servers(name);
  return "Drav could not read your server list.";
}

std::optional<std::string> oauth_sign_in(const ConnectorEntry& entry, std::shared_ptr<std::atomic<bool>> cancel) {
  if (auto h = hooks(); h.oauth_sign_in) return h.oauth_sign_in(entry, std::move(cancel));
  return "sign-in is not available yet";
}

}  // namespace drav::connectors
