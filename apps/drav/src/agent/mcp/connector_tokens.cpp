/*
 * Stores and loads connector sign-ins as JSON secrets and gets new ones by posting forms to an
 * OAuth token endpoint. A code exchange and a refresh both go through oauth_token_request, which
 * turns the reply into a ConnectorToken with an absolute expiry; neither saves it, so the caller
 * has to pass the result to save_oauth_tokens. The connector registry's function slots are filled
 * here too, during static initialisation, with calls into the key store and the MCP code.
 */
#include "agent/mcp/connector_tokens.h"

#include "agent/connectors/connector_catalogue.h"
#include "agent/connectors/connector_hooks.h"
#include "agent/connectors/registry_fetch.h"
#include "agent/mcp/oauth.h"
#include "agent/mcp/server_list.h"
#include "agent/mcp/sources.h"
#include "settings/hooks.h"

#include <chrono>
#include <limits>

#include "agent/mcp/http.h"
#include "agent/mcp/key_store.h"
#include "drav/core/http_client.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"
#include "drav/core/url_encode.h"
#include "drav/core/utf8.h"
#include "drav/platform/credential_store.h"
#include "version.h"

namespace drav::agent::mcp {
using Json = json::Value;

namespace {

// A missing key, a value of another type and a blank string all give nullopt, and v may be
// something other than an object. Callers rely on this to pass unchecked replies.
std::optional<std::string> trimmed_string(const Json& v, const char* key) {
  if (!v.is_object()) return std::nullopt;
  auto it = v.find(key);
  if (it == v.end() || !it->is_string()) return std::nullopt;
  std::string t(core::trim(it->get<std::string>()));
  if (t.empty()) return std::nullopt;
  return t;
}

std::uint64_t now_secs() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // A clock set before 1970 gives a negative count; clamping to 0 keeps the cast from wrapping to
  // a huge time.
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

std::string form_body(const std::vector<std::pair<std::string, std::string>>& form) {
  std::string out;
  for (const auto& [k, v] : form) {
    // The first pair adds at least "=", so an empty out reliably means that no pair has been
    // written yet. {a,1},{b,2} becomes "a=1&b=2".
    if (!out.empty()) out += '&';
    out += core::percent_encode(k) + "=" + core::percent_encode(v);
  }
  return out;
}

}  // namespace

// Each copy wipes its own strings, so passing tokens by value leaves every copy responsible for
// itself.
ConnectorToken::~ConnectorToken() {
  platform::wipe_secret(access_token);
  if (refresh_token) platform::wipe_secret(*refresh_token);
}

// The two tokens go through the JSON writer for quoting and escaping. An absent refresh token is
// written as null, which parse_connector_token reads back as absent because null is not a string.
std::string connector_token_text(const ConnectorToken& t) {
  // Written by hand so the members keep this order.
  std::string out = "{\"access_token\":" + json::write_value_text(Json(t.access_token)) +
                    ",\"expires_at\":" + std::to_string(t.expires_at) +
                    ",\"needs_reconnect\":" + (t.needs_reconnect ? "true" : "false") + ",\"refresh_token\":" +
                    (t.refresh_token ? json::write_value_text(Json(*t.refresh_token)) : std::string("null")) + "}";
  return out;
}

// Only a non-blank access_token is required. Other members that are missing or of the wrong type
// keep their defaults, so an expires_at of -5 is read as 0.
std::optional<ConnectorToken> parse_connector_token(std::string_view text) {
  auto v = json::parse_value(text);
  if (!v || !v->is_object()) return std::nullopt;
  auto access = trimmed_string(*v, "access_token");
  if (!access) return std::nullopt;
  ConnectorToken t;
  t.access_token = std::move(*access);
  t.refresh_token = trimmed_string(*v, "refresh_token");
  if (auto e = v->find("expires_at"); e != v->end() && (e->is_number_unsigned() || (e->is_number_integer() && e->get<std::int64_t>() >= 0)))
    t.expires_at = e->get<std::uint64_t>();
  if (auto n = v->find("needs_reconnect"); n != v->end() && n->is_boolean()) t.needs_reconnect = n->get<bool>();
  return t;
}

std::optional<ConnectorToken> load_connector_token(std::string_view id) {
  const std::string name = "connector:" + std::string(id);
  CachedSecret got = keystore_get(name);
  std::optional<std::string> text;
  // The key store's copy wins; any state other than present falls back to the keys file.
  if (got.state == CachedSecret::State::present) text = std::move(got.value);
  else text = keys_file_has(name);
  if (!text) return std::nullopt;
  auto t = parse_connector_token(*text);
  // The token holds its own copies by now, so the raw text can be wiped without harming it.
  platform::wipe_secret(*text);
  platform::wipe_secret(got.value);
  return t;
}

int save_oauth_tokens(std::string_view id, const ConnectorToken& t) {
  std::string text = connector_token_text(t);
  const int answer = keystore_put_scoped("connector:" + std::string(id), text);
  platform::wipe_secret(text);
  return answer;
}

void mark_connector_needs_reconnect(std::string_view id) {
  auto t = load_connector_token(id);
  // Returning early when the mark is already set avoids rewriting the secret on repeated failures.
  // The tokens themselves are kept; only the flag changes.
  if (!t || t->needs_reconnect) return;
  t->needs_reconnect = true;
  (void)save_oauth_tokens(id, *t);
}

core::HttpClient oauth_http_client() {
  core::HttpClientOptions o;
  o.total_timeout = std::chrono::milliseconds(15'000);
  // With redirects off, a 3xx reply reaches the callers as a plain status outside 200 to 299 and
  // fails there, so a form carrying a code or refresh token is not resent to another address.
  o.follow_redirects = false;
  o.user_agent = "Drav/" + std::string(drav::app::version()) + " (linux) mcp-oauth";
  return core::HttpClient(o);
}

Result<json::FreeValue> fetch_oauth_metadata(const core::HttpClient& client, const std::string& url) {
  // checked_mcp_url returns the refusal text, so a value here means refused. Its bracketed wording
  // is replaced with a sentence fit for the connectors page.
  if (checked_mcp_url(url)) return fail("that metadata URL is not https");
  auto res = client.get(url, {{"Accept", "application/json"}, {"MCP-Protocol-Version", std::string(kHttpProtocol)}});
  if (!res)
    return fail(std::string(res.error().kind == core::HttpErrorKind::Timeout
                                           ? "the sign-in metadata timed out"
                                           : "could not fetch the sign-in metadata"));
  if (res->status < 200 || res->status > 299)
    return fail("the sign-in metadata answered HTTP " + std::to_string(res->status));
  auto v = json::parse_value(core::from_utf8_lossy(res->body));
  if (!v) return fail("the sign-in metadata is not JSON");
  return json::FreeValue(std::move(*v));
}

// The server sends a lifetime, while the record stores a moment: with now at 1000 and expires_in
// at 3600, expires_at becomes 4600. A missing, zero, negative or fractional lifetime leaves it at
// 0. v may be null, since trimmed_string turns that away before any find.
TokenResult parse_token_response(const Json& v, std::uint64_t now) {
  auto access = trimmed_string(v, "access_token");
  if (!access) return fail("the sign-in server returned no access token");
  ConnectorToken t;
  t.access_token = std::move(*access);
  if (auto e = v.find("expires_in"); e != v.end() && e->is_number_integer() && !e->is_number_float()) {
    const bool positive = e->is_number_unsigned() ? e->get<std::uint64_t>() > 0 : e->get<std::int64_t>() > 0;
    if (positive) {
      const std::uint64_t in = e->get<std::uint64_t>();
      // The comparison is made by subtraction because now + in could wrap round to a time in the
      // past; a lifetime too large to add is pinned to the maximum instead.
      t.expires_at = in > std::numeric_limits<std::uint64_t>::max() - now ? std::numeric_limits<std::uint64_t>::max() : now + in;
    }
  }
  t.refresh_token = trimmed_string(v, "refresh_token");
  return t;
}

TokenResult oauth_token_request(const std::string& token_url,
                                const std::vector<std::pair<std::string, std::string>>& form) {
  if (checked_mcp_url(token_url)) return fail("the sign-in server's token URL is not https");
  const core::HttpClient client = oauth_http_client();
  core::HttpRequest req;
  req.method = "POST";
  req.url = token_url;
  req.headers = {{"Accept", "application/json"}, {"Content-Type", "application/x-www-form-urlencoded"}};
  req.body = form_body(form);
  auto res = client.send(req);
  // The body holds the code or refresh token in the clear, so it is wiped before the result is
  // looked at and the failure path is covered too.
  platform::wipe_secret(req.body);
  if (!res)
    return fail(std::string(res.error().kind == core::HttpErrorKind::Timeout ? "the sign-in server timed out"
                                                                                        : "could not reach the sign-in server"));
  // Parsed before the status check because refusals carry their reason in the body as well. A body
  // that is not JSON becomes null, finds no reason below and ends in the bare HTTP status message.
  Json v = json::parse_value(core::from_utf8_lossy(res->body)).value_or(Json());
  platform::wipe_secret(res->body);
  if (res->status >= 200 && res->status <= 299) return parse_token_response(v, now_secs());
  // The reason is sought in three places in turn: a string "error", then "error" inside "detail",
  // then "error" inside an "error" object. {"error":{"error":"invalid_grant"}} fails the first two
  // and matches the third.
  std::optional<std::string> reason = trimmed_string(v, "error");
  if (!reason && v.is_object())
    if (auto d = v.find("detail"); d != v.end()) reason = trimmed_string(*d, "error");
  if (!reason && v.is_object())
    if (auto d = v.find("error"); d != v.end()) reason = trimmed_string(*d, "error");
  if (reason) return fail("the sign-in server refused: " + std::string(core::truncate_chars(*reason, 80)));
  return fail("the sign-in server answered HTTP " + std::to_string(res->status));
}

// OAuth ties these values to the earlier authorization request: redirect must be the same URI that
// was sent there, and verifier the one its challenge was made from, or the server refuses the
// code.
TokenResult oauth_exchange_code(const std::string& token_url, const std::string& client_id, const std::string& code,
                                const std::string& redirect, const std::string& verifier, const std::string& resource) {
  return oauth_token_request(token_url, {{"grant_type", "authorization_code"},
                                         {"code", code},
                                         {"redirect_uri", redirect},
                                         {"client_id", client_id},
                                         {"code_verifier", verifier},
                                         {"resource", resource}});
}

TokenResult oauth_refresh_tokens(const std::string& token_url, const std::string& client_id,
                                 const ConnectorToken& current, const std::string& resource) {
  if (!current.refresh_token) return fail("this connector's sign-in cannot be refreshed");
  auto fresh = oauth_token_request(token_url, {{"grant_type", "refresh_token"},
                                               {"refresh_token", *current.refresh_token},
                                               {"client_id", client_id},
                                               {"resource", resource}});
  // A server may leave out the refresh token when the old one stays valid. Without carrying it
  // over, saving the result would lose it and the next refresh would be impossible.
  // needs_reconnect is false in the fresh token, so saving also lifts an earlier mark.
  if (fresh && !fresh->refresh_token) fresh->refresh_token = current.refresh_token;
  return fresh;
}

void install_connector_hooks() {
  connectors::ConnectorSecrets s;
  s.get = [](const std::string& name) -> std::optional<std::string> {
    auto got = keystore_get(name);
    if (got.state != CachedSecret::State::present) return std::nullopt;
    return std::move(got.value);
  };
  s.file_has = [](const std::string& name) { return keys_file_has(name); };
  s.file_all = [] { return read_keys_file(); };
  // The slot wants a yes or no, so both storage places count as success and only kNotStored as
  // failure.
  s.put = [](const std::string& name, const std::string& value) {
    return keystore_put_scoped(name, value) != kNotStored;
  };
  s.remove = [](const std::string& name) { return keystore_delete(name); };
  s.bump_generation = [] { bump_keys_generation(); };
  s.names_with_prefix = [](std::string_view prefix) { return saved_provider_key_ids(prefix); };
  connectors::set_connector_secrets(std::move(s));

  connectors::McpHooks h;
  h.reload_mcp_sources = [] { refresh_mcp_sources(); };
  h.clear_mcp_server_cache = [] { forget_mcp_server_list(); };
  // The registry has its own ConnectorToken type, whose expiry is optional; an absent one is
  // stored as 0, the same value parse_connector_token uses when the time is unknown.
  h.save_oauth_tokens = [](const std::string& id, const connectors::ConnectorToken& t) {
    ConnectorToken stored;
    stored.access_token = t.access_token;
    stored.refresh_token = t.refresh_token;
    stored.expires_at = t.expires_at.value_or(0);
    stored.needs_reconnect = t.needs_reconnect;
    (void)save_oauth_tokens(id, stored);
  };
  h.add_mcp_server = [](const std::string& top_key, const connectors::CustomServer& server,
                        const std::vector<connectors::SecretPair>& secrets) {
    McpServerEntry entry;
    entry.name = server.name;
    entry.command = server.command;
    entry.args = server.args;
    // The entry lists variable names with empty values; the secrets travel separately to
    // add_mcp_server.
    for (const auto& n : server.env_names) entry.env.emplace_back(n, "");
    return add_mcp_server(global_mcp_file(), top_key, entry, secrets, std::nullopt);
  };
  h.save_mcp_servers = [](const std::string& name) { return remove_mcp_server(name); };
  // The result is reversed from the usual: text means failure and nullopt means success. cancel
  // must not be null, and the shared_ptr held here keeps the flag alive for the whole sign-in.
  h.oauth_sign_in = [](const connectors::ConnectorEntry& entry,
                       std::shared_ptr<std::atomic<bool>> cancel) -> std::optional<std::string> {
    auto r = oauth_sign_in(entry, *cancel);
    if (!r) return r.error().message;
    return std::nullopt;
  };
  connectors::set_mcp_hooks(std::move(h));
  // The remembered etag and freshness describe the previous account's registry; dropping them on
  // an account reset keeps them from being applied to the next one.
  settings::set_account_reset_hook(settings::AccountResetStep::ConnectorFetch, [] {
    connectors::remember_registry_etag(std::nullopt);
    connectors::forget_registry_freshness();
  });
}


namespace {
// The connector registry reaches the key store and the sources through these slots; filled as
// soon as the program is loaded, so every thread and every test finds them.
[[maybe_unused]] const bool g_connector_hooks = (install_connector_hooks(), true);
}  // namespace

}  // namespace drav::agent::mcp
