/*
 * Builds the list of MCP sources the agent can reach and carries one request to one of them. Each
 * listing merges three origins in a fixed order: the user's own servers, the library's project and
 * team servers, then signed-in connectors. The library part depends on a folder held per thread,
 * so a caller sets that folder before it lists. Connectors come from a registry snapshot, so the
 * entry points that need them load the registry first. A request goes over a local process or over
 * HTTP, and a connector with a sign-in gets one token refresh and one retry before it is marked
 * for reconnecting.
 */
#include "agent/mcp/sources.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

#include "agent/mcp/connector_catalogue.h"
#include "agent/mcp/connector_tokens.h"
#include "agent/mcp/http.h"
#include "agent/mcp/key_store.h"
#include "agent/mcp/oauth.h"
#include "agent/mcp/stdio.h"
#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"
#include "drav/platform/credential_store.h"
#include "library/cache.h"
#include "library/settings_file.h"

namespace drav::agent::mcp {
namespace fs = std::filesystem;

namespace {

// The library's project and team servers of one index: their lower-cased names (they take
// the place of the user's own of that name), and each definition with the library's decision.
struct LibraryServers {
  // Can be shorter than `hidden`: an item without a matching definition still hides the user's
  // server of that name.
  std::vector<LibraryServer> servers;
  std::vector<std::string> hidden;
};

// Null until a probe is installed, which reads as "no browser found". Atomic, so installing it and
// reading it may happen on different threads.
std::atomic<bool (*)()> g_browser_probe{nullptr};

// Trims as well as lower-cases, so " Docs " and "docs" compare equal.
std::string lower(std::string_view s) { return core::to_lower(core::trim(s)); }

// Keeps only project and team MCP items. The name is hidden before the on/off state is looked at,
// so a project server that is turned off still replaces the user's server of the same name.
LibraryServers library_servers_of(const library::LibraryIndex& index) {
  LibraryServers out;
  for (const library::LibraryItem& it : *index.items) {
    if (it.kind != library::LibraryKind::mcp || it.source == library::LibrarySource::user ||
        it.source == library::LibrarySource::built_in)
      continue;
    out.hidden.push_back(lower(it.name));
    // The definition the scan kept beside the item: same name, same scope.
    const library::SharedMcpServer* def = nullptr;
    // Name and source must both match, since a project and a team may each define a server called
    // "docs". The loop has no break, so the last match wins.
    for (const library::SharedMcpServer& s : index.shared_mcp_servers)
      if (s.source == it.source && s.entry.name == it.name) def = &s;
    if (def) out.servers.push_back({def->entry, it.enabled});
  }
  return out;
}

// Forcing reads a current index (a scan when the cached one is 5 s old); otherwise only what
// the cache already holds, and nothing when it holds nothing.
std::optional<LibraryServers> library_for(const std::optional<fs::path>& folder, bool force) {
  const library::SharedIndex index = force ? library::library_for_folder_now(folder) : library::cached_library_for(folder);
  if (!index) return std::nullopt;
  return library_servers_of(*index);
}

// The choices rule for a custom server: imported ones stay off until turned on.
bool custom_server_on(const McpServerEntry& e, const LibraryChoices& c) {
  // The same "mcp:{name}" key is looked up in all three choice collections. An explicit "disabled"
  // wins over everything after it.
  const std::string key = "mcp:" + e.name;
  if (c.disabled.contains(key)) return false;
  const auto it = c.imported.find(key);
  // A server that was not imported is on by default. A recorded import needs its key in `enabled`,
  // and an import without a usable record stays off even if that key is there.
  switch (library::server_import_state(e.imported, it == c.imported.end() ? std::nullopt : std::optional(it->second))) {
    case library::ServerImport::none: return true;
    case library::ServerImport::recorded: return c.enabled.contains(key);
    case library::ServerImport::unrecorded: return false;
  }
  return false;
}

// Swaps the thread's folder for the length of a scope. `previous` is read in the initialiser,
// before the body sets the new folder, and the destructor puts it back on every way out.
struct FolderScope {
  explicit FolderScope(const std::optional<fs::path>& folder) : previous(sources_folder()) { set_sources_folder(folder); }
  ~FolderScope() { set_sources_folder(std::move(previous)); }
  std::optional<fs::path> previous;
};

// Shared by the two places that ask for a reconnect: a stored record already marked so, and a
// sign-in that failed even after a refresh.
std::string needs_reconnect_text(std::string_view label) {
  return "<mcp: needs reconnect \xE2\x80\x94 " + std::string(label) +
         " needs to be connected again (Settings \xE2\x96\xB8 Connectors)>";
}

}  // namespace

// One slot per thread, empty at first. A newly started thread doesn't inherit the folder and must
// set its own.
std::optional<fs::path>& sources_folder_slot() {
  thread_local std::optional<fs::path> folder;
  return folder;
}
void set_sources_folder(std::optional<fs::path> folder) { sources_folder_slot() = std::move(folder); }
std::optional<fs::path> sources_folder() { return sources_folder_slot(); }

// An index that isn't available and a folder without servers both give an empty vector.
std::vector<LibraryServer> library_servers_for(const std::optional<fs::path>& folder, bool force) {
  auto lib = library_for(folder, force);
  return lib ? lib->servers : std::vector<LibraryServer>{};
}

// Gives nothing for a URL that contains the gateway path. An entry with a URL becomes HTTP, any
// other becomes a local process; name and label are the same text.
std::optional<McpSource> source_from_server_entry(const McpServerEntry& e) {
  McpSource s;
  s.name = e.name;
  s.label = e.name;
  if (e.url) {
    if (e.url->find(kGatewayPath) != std::string::npos) return std::nullopt;
    HttpTransport h;
    h.url = *e.url;
    if (!e.headers.empty()) {
      h.auth.kind = HttpAuth::Kind::headers;
      h.auth.headers = e.headers;
      // Headers with an empty value are looked up under this scope when the request is made, so
      // the secret itself never enters the source. A server "docs" gets the scope "custom:docs:".
      h.auth.secret_scope = custom_secret_scope(e.name);
    }
    s.transport = std::move(h);
  } else {
    StdioTransport t;
    t.command = e.command;
    t.args = e.args;
    t.env = e.env;
    // Without a scope an empty variable is passed on as empty; with one, an empty value means the
    // key store is asked.
    if (e.env_from_keystore) t.secret_scope = custom_secret_scope(e.name);
    s.transport = std::move(t);
  }
  return s;
}

// An endpoint starting with "/" is a path on the relay; any other is used as a full address.
// Trailing slashes come off the base first, so a base ending in "//" and "/x" join with a single
// slash.
McpSource source_from_connector(const ConnectorEntry& c) {
  McpSource s;
  s.name = c.id;
  s.label = c.name;
  s.is_connector = true;
  HttpTransport h;
  const std::string endpoint(core::trim(c.endpoint));
  if (endpoint.starts_with("/")) {
    std::string base = relay::relay_base_url();
    while (!base.empty() && base.back() == '/') base.pop_back();
    h.url = base + endpoint;
  } else {
    h.url = endpoint;
  }
  // Any value other than "none" or "bearer" is handled as a sign-in.
  if (c.auth == "none") h.auth.kind = HttpAuth::Kind::none;
  else if (c.auth == "bearer") h.auth.kind = HttpAuth::Kind::bearer;
  else h.auth.kind = HttpAuth::Kind::sign_in;
  h.auth.key = c.id;
  s.transport = std::move(h);
  return s;
}

// The order of `sources` matters, because a lookup by name takes the first match. With `force`
// false and no cached index the library part is skipped, and the user's servers then show even
// where a project server would replace them.
McpSourceList collect_mcp_sources(bool force) {
  McpSourceList out;
  const auto config = load_mcp_servers();
  const auto folder = sources_folder();
  const auto lib = library_for(folder, force);
  std::vector<std::string> lib_off;
  for (const auto& e : config->servers) {
    if (lib && std::find(lib->hidden.begin(), lib->hidden.end(), lower(e.name)) != lib->hidden.end()) continue;
    auto s = source_from_server_entry(e);
    // Left out before the on/off choice is asked, so such an entry appears neither as a source nor
    // as turned off.
    if (!s) continue;
    if (custom_server_on(e, config->choices)) out.sources.push_back(std::move(*s));
    else out.turned_off.push_back(e.name);
  }
  if (lib)
    for (const auto& ls : lib->servers) {
      // Library servers follow the index's decision; the choices beside mcp.json are not consulted
      // here.
      if (!ls.enabled) {
        lib_off.push_back(ls.entry.name);
        continue;
      }
      if (auto s = source_from_server_entry(ls.entry)) out.sources.push_back(std::move(*s));
    }
  // Without a snapshot there are no connectors, so callers load the registry beforehand. Those
  // never signed in to are neither sources nor turned off.
  if (auto snapshot = connector_registry_snapshot())
    for (const auto& c : *snapshot)
      if (c.sign_in != ConnectionState::none) out.sources.push_back(source_from_connector(c.entry));
  out.turned_off.insert(out.turned_off.end(), lib_off.begin(), lib_off.end());
  return out;
}

// Matches the trimmed name against either the name or the label, ignoring case. It reads a current
// index, so a server just added to a project file can be found.
std::optional<McpSource> find_mcp_source(std::string_view name) {
  const std::string want = lower(name);
  ensure_connector_registry();
  auto list = collect_mcp_sources(true);
  for (auto& s : list.sources)
    if (core::to_lower(s.name) == want || core::to_lower(s.label) == want) return std::move(s);
  return std::nullopt;
}

std::vector<std::string> turned_off_mcp_sources() {
  ensure_connector_registry();
  return collect_mcp_sources(true).turned_off;
}

// Turned-off servers count too. It uses cached data and doesn't load the connector registry
// itself.
bool any_mcp_source() {
  auto list = collect_mcp_sources(false);
  return !list.sources.empty() || !list.turned_off.empty();
}

std::vector<std::string> mcp_source_labels_for(const std::optional<fs::path>& folder) {
  FolderScope scope(folder);
  // A process that never opened the settings (the editor session) has no snapshot yet.
  ensure_connector_registry();
  std::vector<std::string> labels;
  // The loop's range is a member of a temporary, which stays alive until the loop ends, so its
  // labels can be moved out.
  for (auto& s : collect_mcp_sources(false).sources) labels.push_back(std::move(s.label));
  return labels;
}

void set_headless_browser_probe(bool (*probe)()) { g_browser_probe = probe; }

McpTurnFlags mcp_turn_flags_for(const std::optional<fs::path>& folder) {
  FolderScope scope(folder);
  ensure_connector_registry();
  McpTurnFlags f;
  f.any_source = any_mcp_source();
  // Loaded once, so the null check and the call see the same pointer.
  auto* probe = g_browser_probe.load();
  f.browser_found = probe && probe();
  return f;
}

void ensure_connector_registry() { connectors::ensure_connector_registry(); }

// The caches must be cleared before the registry is loaded again. The last listing is made only
// for its forced library read; its result is dropped.
void refresh_mcp_sources() {
  clear_connector_caches();
  ensure_connector_registry();
  (void)collect_mcp_sources(true);
}

// Trades the stored record for a new access token. No record, an unknown id, no endpoints or a
// refused refresh all give nothing, which the caller treats as a need to reconnect.
std::optional<std::string> refresh_connector_sign_in(std::string_view id) {
  auto record = load_connector_token(id);
  if (!record) return std::nullopt;
  for (const auto& c : read_cached_connector_registry()) {
    if (c.id != id) continue;
    auto endpoints = discover_oauth_endpoints(c);
    if (!endpoints) return std::nullopt;
    auto fresh = oauth_refresh_tokens(endpoints->token_endpoint, c.oauth.client_id, *record, c.endpoint);
    if (!fresh) return std::nullopt;
    (void)save_oauth_tokens(id, *fresh);
    return fresh->access_token;
  }
  return std::nullopt;
}

McpResult connect_mcp_source(const McpSource& source, std::string_view method, const json::Value& params) {
  if (const auto* t = std::get_if<StdioTransport>(&source.transport))
    return spawn_stdio_server(source.label, t->command, t->args, t->env, t->secret_scope, method, params);
  const auto& h = std::get<HttpTransport>(source.transport);
  // Only for failures already known not to be `Unauthorized`: std::get throws when the variant
  // holds the other type.
  auto failure_text = [](const McpHttpFailure& f) { return std::get<Error>(f).message; };
  if (h.auth.kind == HttpAuth::Kind::headers) {
    TextPairs headers;
    for (const auto& [name, value] : h.auth.headers) {
      // A literal value is sent as it stands and an empty one is fetched from the key store. When
      // the store has none, the header is left out.
      if (!value.empty()) headers.emplace_back(name, value);
      else if (auto secret = server_secret_lookup(h.auth.secret_scope, name)) {
        headers.emplace_back(name, std::move(*secret));
        platform::wipe_secret(*secret);
      }
    }
    // Each outcome is collected in `out` instead of returned at once, so the wiping loop below
    // runs on all of them.
    McpResult out = fail(std::string());
    if (h.url.find(kGatewayPath) != std::string::npos) out = fail(std::string(kGatewayMisuse));
    else if (auto r = mcp_http_initialize(h.url, std::nullopt, headers, method, params)) out = std::move(*r);
    else if (std::holds_alternative<Unauthorized>(r.error()))
      out = fail("<mcp: '" + source.label +
                            "' refused the key Drav sent it (HTTP 401/403) \xE2\x80\x94 the header value this computer "
                            "holds for it is wrong or expired; add the server again with the right one>");
    else out = fail(failure_text(r.error()));
    for (auto& [name, value] : headers) platform::wipe_secret(value);
    return out;
  }
  std::optional<std::string> token;
  if (h.auth.kind == HttpAuth::Kind::bearer) {
    if (auto rec = load_connector_token(h.auth.key)) token = rec->access_token;
  } else if (h.auth.kind == HttpAuth::Kind::sign_in) {
    if (auto rec = load_connector_token(h.auth.key)) {
      // A record already marked is answered without any network request.
      if (rec->needs_reconnect) return fail(needs_reconnect_text(source.label));
      token = rec->access_token;
    }
  }
  auto r = mcp_http_initialize(h.url, token, {}, method, params);
  if (token) platform::wipe_secret(*token);
  if (r) return std::move(*r);
  if (!std::holds_alternative<Unauthorized>(r.error())) return fail(failure_text(r.error()));
  // Header sources have returned above, so a source that is not a connector arrives here without
  // having sent a key.
  if (!source.is_connector)
    return fail("<mcp: '" + source.label +
                           "' asked for a sign-in (HTTP 401/403) and its entry gives Drav no key to send \xE2\x80\x94 add "
                           "the server again with its Authorization header>");
  switch (h.auth.kind) {
    case HttpAuth::Kind::none:
      return fail("<mcp: '" + source.label +
                             "' runs on Drav's own key and the relay has none configured for it \xE2\x80\x94 nothing on "
                             "this computer is wrong, and reconnecting will not change it>");
    case HttpAuth::Kind::bearer:
    case HttpAuth::Kind::headers:
      return fail("<mcp: '" + source.label + "' refused the sign-in stored on this computer>");
    case HttpAuth::Kind::sign_in: break;
  }
  // One retry only. A second refusal falls through to the reconnect mark, while any other failure
  // is returned and leaves the connector unmarked.
  if (auto fresh = refresh_connector_sign_in(h.auth.key)) {
    auto again = mcp_http_initialize(h.url, fresh, {}, method, params);
    platform::wipe_secret(*fresh);
    if (again) return std::move(*again);
    if (!std::holds_alternative<Unauthorized>(again.error())) return fail(failure_text(again.error()));
  }
  // Marked before the refresh, so the reloaded state can take the mark in.
  mark_connector_needs_reconnect(h.auth.key);
  refresh_mcp_sources();
  return fail(needs_reconnect_text(source.label));
}

}  // namespace drav::agent::mcp
