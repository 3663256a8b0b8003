#include "agent/connectors/connector_catalogue.h"

#include <algorithm>
#include <atomic>
#include <map>

#include "agent/connectors/connector_hooks.h"
#include "agent/connectors/registry_fetch.h"
#include "drav/core/json/record.h"
#include "drav/core/json/value.h"
#include "drav/core/json/writer.h"
#include "drav/core/log.h"
#include "drav/core/shared_cell.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"

namespace drav::connectors {
namespace {

core::SharedRwCell<ConnectorCatalogue>& catalogue_cell() {
  static core::SharedRwCell<ConnectorCatalogue> cell;
  return cell;
}

std::atomic<bool> g_loading{false};
std::atomic<std::uint64_t> g_generation{0};

std::string secret_name(std::string_view id) { return std::string(kConnectorSecretPrefix) + std::string(id); }

}  // namespace

std::optional<ConnectorToken> read_connector_token(std::string_view text) {
  auto v = json::parse_value(text);
  if (!v || !v->is_object()) return std::nullopt;
  ConnectorToken t;
  auto at = v->find("access_token");
  if (at == v->end() || !at->is_string() || core::trim(at->get_ref<const std::string&>()).empty()) return std::nullopt;
  t.access_token = at->get<std::string>();
  if (auto r = v->find("refresh_token"); r != v->end() && r->is_string()) {
    const std::string_view trimmed = core::trim(r->get_ref<const std::string&>());
    if (!trimmed.empty()) t.refresh_token = std::string(trimmed);
  }
  if (auto e = v->find("expires_at"); e != v->end()) {
    if (e->is_number_unsigned()) t.expires_at = e->get<std::uint64_t>();
    else if (e->is_number_integer() && e->get<std::int64_t>() >= 0) t.expires_at = std::uint64_t(e->get<std::int64_t>());
  }
  if (auto n = v->find("needs_reconnect"); n != v->end() && n->is_boolean()) t.needs_reconnect = n->get<bool>();
  return t;
}

const json::TypeDesc& json_desc(json::Tag<ConnectorToken>) {
  using T = ConnectorToken;
  static const json::TypeDesc d = json::record<T>("ConnectorToken")
                                      .field<&T::access_token>("access_token")
                                      .field<&T::refresh_token>("refresh_token")
                                      .field<&T::expires_at>("expires_at")
                                      .field<&T::needs_reconnect>("needs_reconnect")
                                      .done();
  return d;
}

std::string connector_token_text(const ConnectorToken& token) { return json::to_json(token); }

namespace {

// keys.json read once for a whole list instead of once per connector.
struct KeysFile {
  bool loaded = false;
  std::map<std::string, std::string> keys;
  ~KeysFile() {
    for (auto& [_, v] : keys) std::fill(v.begin(), v.end(), '\0');
  }
};

std::optional<ConnectorToken> load_token(std::string_view id, KeysFile* file) {
  const ConnectorSecrets& s = connector_secrets();
  const std::string name = secret_name(id);
  std::optional<std::string> text = s.get ? s.get(name) : std::nullopt;
  if (!text && file && s.file_all) {
    if (!file->loaded) {
      file->keys = s.file_all();
      file->loaded = true;
    }
    if (auto it = file->keys.find(name); it != file->keys.end() && !core::trim(it->second).empty()) text = it->second;
  } else if (!text && s.file_has) {
    text = s.file_has(name);
  }
  if (!text) return std::nullopt;
  auto token = read_connector_token(*text);
  std::fill(text->begin(), text->end(), '\0');
  return token;
}

}  // namespace

std::optional<ConnectorToken> load_connector_token(std::string_view id) { return load_token(id, nullptr); }

Status save_connector_api_key(std::string_view id, std::string_view pasted) {
  const std::string_view key = core::trim(pasted);
  if (key.empty()) return fail("paste the API key first");
  if (key.size() > kMaxPastedKeyBytes) return fail("that key is too long");
  save_oauth_tokens(std::string(id), ConnectorToken{std::string(key), std::nullopt, std::nullopt, false});
  return {};
}

void delete_connector_token(std::string_view id) {
  const ConnectorSecrets& s = connector_secrets();
  if (s.remove && s.remove(secret_name(id)) && s.bump_generation) s.bump_generation();
}

std::vector<ConnectorListItem> build_connector_list(const std::vector<ConnectorEntry>& entries) {
  std::vector<ConnectorListItem> out;
  KeysFile file;
  for (const ConnectorEntry& e : entries) {
    if (e.status != "published") continue;
    ConnectorSignIn state = ConnectorSignIn::none;
    if (auto t = load_token(e.id, &file)) state = t->needs_reconnect ? ConnectorSignIn::needs_reconnect : ConnectorSignIn::signed_in;
    out.push_back(ConnectorListItem{e, state});
  }
  return out;
}

ConnectorCatalogue connector_catalogue() {
  auto g = catalogue_cell().read();
  if (g.was_poisoned()) return nullptr;
  return *g;
}

void publish_connector_catalogue(ConnectorCatalogue list) {
  auto g = catalogue_cell().write();
  if (g.was_poisoned()) return;
  *g = std::move(list);
  g_generation.fetch_add(1, std::memory_order_release);
}

std::uint64_t connector_catalogue_generation() { return g_generation.load(std::memory_order_acquire); }

void clear_connector_caches() {
  clear_mcp_server_cache();
  publish_connector_catalogue(nullptr);
}

bool connector_catalogue_loading() { return g_loading.load(); }

void load_connector_catalogue() {
  publish_connector_catalogue(
      std::make_shared<const std::vector<ConnectorListItem>>(build_connector_list(read_cached_connector_registry())));
}

bool start_connector_catalogue_load(std::function<void()> repaint) {
  if (g_loading.exchange(true)) return false;
  auto started = core::spawn_named("connector-load", [repaint = std::move(repaint)] {
    load_connector_catalogue();
    g_loading.store(false);
    if (repaint) repaint();
  });
  if (!started) {
    g_loading.store(false);
    log::warn("connectors", "the connector catalogue load could not start: " + started.error().message);
    return false;
  }
  return true;
}

void ensure_connector_registry() {
  if (connector_catalogue()) return;
  load_connector_catalogue();
}

}  // namespace drav::connectors
