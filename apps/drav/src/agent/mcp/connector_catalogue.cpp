/*
 * Turns the cached registry file into a list of published connectors, each paired with the state
 * of its stored sign-in, and shares that list with the whole process as an immutable snapshot. A
 * load reads the file, filters and joins it with the tokens, then swaps the snapshot; readers
 * holding the previous one keep it alive through their shared_ptr.
 */
#include "agent/mcp/connector_catalogue.h"

#include <atomic>

#include "agent/mcp/connector_tokens.h"
#include "agent/mcp/server_list.h"
#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "drav/core/shared_cell.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "settings/data_dirs.h"

namespace drav::agent::mcp {
using Json = json::Value;

namespace {

// Allocated once and never destroyed, so a load thread still running at exit does not meet a dead
// cell.
core::SharedRwCell<std::shared_ptr<const ConnectorCatalogue>>& snapshot_cell() {
  static auto* c = new core::SharedRwCell<std::shared_ptr<const ConnectorCatalogue>>();
  return *c;
}

std::atomic<bool> g_loading{false};

std::string text_of(const Json& v, const char* key) {
  auto it = v.find(key);
  return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Unlike text_of, a blank value counts as absent and the result is trimmed: "  " gives nullopt.
std::optional<std::string> optional_text(const Json& v, const char* key) {
  auto it = v.find(key);
  if (it == v.end() || !it->is_string() || core::trim(it->get<std::string>()).empty()) return std::nullopt;
  return std::string(core::trim(it->get<std::string>()));
}

}  // namespace

std::vector<ConnectorEntry> read_cached_connector_registry() {
  std::vector<ConnectorEntry> out;
  // 16u << 20 is 16,777,216 bytes, or 16 MiB.
  auto text = core::read_whole_file(settings::config_dir() / "connectors-registry.json", 16u << 20);
  if (!text) return out;
  auto v = json::parse_value(*text);
  if (!v) return out;
  // The list may be the top-level array itself or sit under "connectors" in an object; any other
  // shape gives no entries.
  const Json* list = &*v;
  if (v->is_object()) {
    auto it = v->find("connectors");
    if (it == v->end()) return out;
    list = &*it;
  }
  if (!list->is_array()) return out;
  for (const auto& c : *list) {
    if (!c.is_object()) continue;
    ConnectorEntry e;
    e.id = std::string(core::trim(text_of(c, "id")));
    // The id names the stored token, so an entry without one is dropped. Repeated ids are kept as
    // they come.
    if (e.id.empty()) continue;
    e.name = text_of(c, "name");
    e.endpoint = text_of(c, "endpoint");
    e.auth = text_of(c, "auth");
    e.client_id = text_of(c, "client_id");
    if (auto s = c.find("scopes"); s != c.end() && s->is_array())
      for (const auto& x : *s)
        if (x.is_string()) e.scopes.push_back(x.get<std::string>());
    e.authorize_url = optional_text(c, "authorize_url");
    e.token_url = optional_text(c, "token_url");
    e.status = text_of(c, "status");
    out.push_back(std::move(e));
  }
  return out;
}

ConnectorCatalogue build_connector_list(const std::vector<ConnectorEntry>& registry) {
  ConnectorCatalogue out;
  for (const auto& e : registry) {
    if (e.status != "published") continue;
    CatalogueConnector c{e, ConnectionState::not_connected};
    // Only the needs_reconnect mark is looked at; a token past its expires_at still shows as
    // connected.
    if (auto t = load_connector_token(e.id))
      c.state = t->needs_reconnect ? ConnectionState::needs_reconnect : ConnectionState::connected;
    out.push_back(std::move(c));
  }
  return out;
}

void publish_connector_catalogue(ConnectorCatalogue list) {
  snapshot_cell().set(std::make_shared<const ConnectorCatalogue>(std::move(list)));
}

std::shared_ptr<const ConnectorCatalogue> connector_registry_snapshot() { return snapshot_cell().snapshot(); }

void clear_connector_caches() {
  forget_mcp_server_list();
  snapshot_cell().set(nullptr);
}

void start_connector_catalogue_load() {
  // exchange returns the previous value, so of several simultaneous callers just one sees false
  // and starts the thread.
  if (g_loading.exchange(true)) return;
  core::spawn_named_or_log("connector-load", [] {
    publish_connector_catalogue(build_connector_list(read_cached_connector_registry()));
    g_loading = false;
  });
}

std::expected<ConnectorCatalogue, std::string> fetch_connector_registry() {
  // Runs on the calling thread and leaves the shared snapshot as it was; a caller that wants it
  // shared must publish it.
  return build_connector_list(read_cached_connector_registry());
}

}  // namespace drav::agent::mcp
