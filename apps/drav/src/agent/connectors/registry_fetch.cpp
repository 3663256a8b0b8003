/*
 * Fetches the connector list from the relay, keeps it in a cache file and deletes stored tokens of
 * connectors that are no longer published. The ETag and the time of the last refresh live only in
 * process memory, so the first fetch after a start is unconditional. A fetch compares the old
 * cache, the list now in force and the names in the key store, and ends by reloading the MCP
 * sources. Any failure returns before the token step, so a bad answer cannot disconnect anything.
 */
#include "agent/connectors/registry_fetch.h"

#include <map>
#include <mutex>
#include <set>

#include "agent/connectors/connector_catalogue.h"
#include "agent/connectors/connector_hooks.h"
#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/log.h"
#include "drav/core/shared_cell.h"
#include "drav/core/thread.h"
#include "settings/data_dirs.h"

namespace drav::connectors {
namespace {

core::SharedCell<std::optional<std::string>>& etag_cell() {
  static core::SharedCell<std::optional<std::string>> cell;
  return cell;
}

core::SharedCell<std::optional<std::chrono::steady_clock::time_point>>& refresh_cell() {
  static core::SharedCell<std::optional<std::chrono::steady_clock::time_point>> cell;
  return cell;
}

// The cache file as text, and whether it held a connector list at all.
RegistryText read_cache_file() {
  // An unreadable file gives is_list false, which the fetch treats differently from a valid list
  // with no entries.
  auto text = core::read_whole_file(connector_registry_path(), kMaxRegistryBytes * 4);
  if (!text) return {};
  return read_registry_text(*text);
}

// The plain byte checks made before any parse.
bool looks_like_connector_list(std::string_view body) {
  std::size_t i = 0;
  while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r')) ++i;
  // Leading JSON whitespace is skipped, then an object must start: an HTML error page fails here.
  // {"x":"connectors"} passes both checks and is caught later by is_list.
  if (i == body.size() || body[i] != '{') return false;
  return body.find("\"connectors\"") != std::string_view::npos;
}

constexpr std::string_view kNotAList = "The relay's answer was not a connector list.";
constexpr std::string_view kUnreachable = "Drav could not reach the relay.";

std::string status_failure(long status) {
  if (status == 401) return "Sign in to use connectors.";
  if (status == 404 || status == 501) return "This relay does not offer connectors yet.";
  // Gateway statuses 502 to 504 read as an unreachable relay; a 500 falls through to "The relay
  // refused (500)."
  if (status >= 502 && status <= 504) return std::string(kUnreachable);
  return "The relay refused (" + std::to_string(status) + ").";
}

}  // namespace

std::filesystem::path connector_registry_path() { return settings::config_dir() / "connectors-registry.json"; }

std::vector<ConnectorEntry> read_cached_connector_registry() { return read_cache_file().entries; }

std::optional<std::string> remembered_registry_etag() {
  auto g = etag_cell().lock();
  // A poisoned cell reads as no tag, which costs only a full download instead of a 304.
  if (g.was_poisoned()) return std::nullopt;
  return *g;
}

void remember_registry_etag(std::optional<std::string> etag) {
  auto g = etag_cell().lock();
  if (g.was_poisoned()) return;
  *g = std::move(etag);
}

void mark_registry_refreshed() {
  auto g = refresh_cell().lock();
  // The steady clock keeps the age of the list unaffected by changes to the system time.
  if (!g.was_poisoned()) *g = std::chrono::steady_clock::now();
}

std::optional<std::chrono::steady_clock::time_point> last_registry_refresh() {
  auto g = refresh_cell().lock();
  if (g.was_poisoned()) return std::nullopt;
  return *g;
}

// Clears only the time; the remembered ETag stays, so the next fetch can still be answered with a
// 304.
void forget_registry_freshness() {
  auto g = refresh_cell().lock();
  if (!g.was_poisoned()) *g = std::nullopt;
}

// The tag is sent back later as a request header value, so control bytes such as CR and LF are
// refused, as is anything outside ASCII. An empty tag passes.
bool etag_is_usable(std::string_view etag) {
  for (unsigned char c : etag)
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return false;
  return true;
}

RegistryRefreshResult fetch_connector_registry() {
  // A 304 speaks of the cached list only when there is one: without it, "still current" would
  // be taken as a withdrawal of every connector.
  RegistryText previous = read_cache_file();
  const std::optional<std::string> etag = previous.is_list ? remembered_registry_etag() : std::nullopt;

  core::HttpRequest req;
  req.method = "GET";
  req.url = relay::relay_base_url() + "/v1/connectors";
  req.total_timeout = kConnectorRequestTimeout;
  req.max_body_bytes = kMaxRegistryBytes;
  req = relay::add_relay_auth(std::move(req));
  if (etag) req.headers.emplace_back("if-none-match", *etag);

  auto answer = relay::send_relay_request(req);
  if (!answer) {
    if (answer.error().kind == core::HttpErrorKind::BodyTooLarge)
      return fail("The relay's answer was too large to be a connector list.");
    return fail(std::string(kUnreachable));
  }
  std::optional<std::string> answer_etag;
  if (answer->status != 304)
    if (auto h = answer->header("etag"); h && etag_is_usable(*h)) answer_etag = std::string(*h);

  std::vector<ConnectorEntry> in_force;
  bool fetched = false;
  if (answer->status == 304) {
    // Without a cached list no tag was sent, so a 304 here is unasked for and has nothing to refer
    // to.
    if (!previous.is_list) return fail(std::string(kNotAList));
    in_force = previous.entries;
  } else if (answer->status >= 200 && answer->status <= 299) {
    const std::string& body = answer->body;
    if (body.size() > kMaxRegistryBytes)
      return fail("The relay's answer was too large to be a connector list.");
    if (!looks_like_connector_list(body)) return fail(std::string(kNotAList));
    RegistryText fresh = read_registry_text(body);
    // A body that passes the byte checks but is no list is refused, not taken as a withdrawal.
    if (!fresh.is_list) return fail(std::string(kNotAList));
    in_force = std::move(fresh.entries);
    fetched = true;
  } else {
    return fail(status_failure(answer->status));
  }

  // Marked before the save, so a list that arrives but cannot be written still counts as a
  // refresh.
  mark_registry_refreshed();
  if (fetched) {
    const auto path = connector_registry_path();
    std::error_code ec;
    // The error code is not checked, as a missing folder shows up as a failure of the write below.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (auto w = core::replace_file_atomically(path, answer->body); !w)
      return fail("Drav could not save the connector list (" + file_error_text(w.error()) + ").", w.error().kind);
    // Remembered only once the body is on disk, so the tag always describes the cached file; after
    // a failed write the old tag stays with the old file. An answer without a usable tag clears
    // the old one.
    remember_registry_etag(answer_etag);
  }

  // The set decides what is withdrawn, while the count is per entry: an id published twice counts
  // as two.
  std::set<std::string> published;
  std::size_t published_count = 0;
  for (const ConnectorEntry& e : in_force)
    if (e.status == "published") {
      published.insert(e.id);
      ++published_count;
    }

  // Maps id to display name. Say the old cache held a1 "Alpha" and b2 "Beta", only b2 is published
  // now, and the key store has names for a1 and c3: this ends as a1 to "Alpha" and c3 to "c3".
  std::map<std::string, std::string> withdrawn;
  for (const ConnectorEntry& e : previous.entries)
    if (!published.contains(e.id)) withdrawn[e.id] = e.name;
  const ConnectorSecrets& secrets = connector_secrets();
  if (secrets.names_with_prefix)
    for (const std::string& name : secrets.names_with_prefix(kConnectorSecretPrefix)) {
      std::string_view rest = name;
      while (rest.starts_with(kConnectorSecretPrefix)) rest.remove_prefix(kConnectorSecretPrefix.size());
      if (rest.empty()) continue;
      std::string id(rest);
      // An id already taken from the old cache keeps its readable name; one known only to the key
      // store is shown as its id.
      if (!published.contains(id) && !withdrawn.contains(id)) withdrawn.emplace(id, id);
    }

  RegistryRefreshOutcome out;
  for (const auto& [id, display] : withdrawn) {
    // Old entries that were never connected have no token and must not be reported as evicted.
    if (!load_connector_token(id)) continue;
    delete_connector_token(id);
    out.evicted.push_back(display);
  }
  // Runs after a 304 too, and only once the cache file and the tokens are in their final state.
  reload_mcp_sources();
  out.published = published_count;
  out.fetched = fetched;
  return out;
}

// The result is dropped, so a failed background refresh is not reported from here.
void connector_registry_refresh_thread_main() { (void)fetch_connector_registry(); }

void start_connector_registry_refresh() {
  core::spawn_named_or_log("connector-fetch", [] {
    connector_registry_refresh_thread_main();
    core::release_thread_http();
  });
}

}  // namespace drav::connectors
