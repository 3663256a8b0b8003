/*
 * Fetches a channel's release manifest, decides whether it offers a newer version, and picks the
 * download that fits this machine. check_for_update drives the flow: the same response body is
 * read leniently by parse_release_json for version and assets, and strictly by
 * parse_release_manifest for the signature verdict. The version comparison and the recorded
 * sequence then decide between NoUpdate, a CheckError and an UpdateInfo. run_update_check supplies
 * the built-in endpoints and keys.
 */
#include "drav/update/check.h"

#include <cstdlib>

#include "drav/core/http_client.h"
#include "drav/core/json/value.h"
#include "drav/platform/arch.h"

#ifndef DRAV_UPDATE_SERVER
#define DRAV_UPDATE_SERVER "https://updates.drav.dev"
#endif
#ifndef DRAV_UPDATE_STORAGE
#define DRAV_UPDATE_STORAGE ""
#endif
#ifndef DRAV_UPDATE_RUNNING_VERSION
#define DRAV_UPDATE_RUNNING_VERSION "0.0.0"
#endif

namespace drav::update {
namespace {

// A variable that is set but empty counts as unset, so callers fall back to their defaults.
std::optional<std::string> nonempty_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

// Accepts one leading '+', then digits only; "+" alone and the empty string give nothing.
std::optional<std::uint64_t> parse_u64(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = std::uint64_t(c - '0');
    // Tests before multiplying, so v never wraps. With v = 1844674407370955161, the digit 5 still
    // fits (UINT64_MAX) and the digit 6 is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// Compares numerically field by field, so 1.10.0 is newer than 1.9.9. If either text does not
// parse the answer is false, which callers read as "not newer".
bool newer(std::string_view candidate, std::string_view running) {
  const auto a = parse_version_triple(candidate);
  const auto b = parse_version_triple(running);
  return a && b && *a > *b;
}

}  // namespace

UpdateEndpoints builtin_endpoints() {
  const std::string server = DRAV_UPDATE_SERVER;
  return {server, server + "/latest.json", DRAV_UPDATE_STORAGE, DRAV_UPDATE_RUNNING_VERSION};
}

std::string channel_manifest_url(UpdateChannel channel, const UpdateEndpoints& endpoints) {
  // Trailing slashes are dropped below because the channel path brings its own leading slash.
  std::string base = nonempty_env("DRAV_UPDATE_BASE").value_or(endpoints.server);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + (channel == UpdateChannel::Stable ? "/channels/stable.json" : "/channels/beta.json");
}

// Keeps transport failures apart from HTTP statuses, because check_for_update reacts to a 404 but
// not to a network error.
FetchResult fetch_update_json(const std::string& url) {
  core::HttpClientOptions o;
  o.user_agent = "drav-updater";
  o.total_timeout = std::chrono::seconds(30);
  o.max_body_bytes = std::size_t(-1) / 2;  // no limit of its own
  const core::HttpClient client(o);
  const auto got = client.get(url);
  if (!got) return NetworkFailure{got.error().message};
  if (got->status < 200 || got->status > 299) return HttpStatus{got->status};
  return got->body;
}

// Only a string tag_name is required. A missing page stays empty and malformed asset entries are
// skipped, whereas parse_release_manifest rejects the whole manifest for a bad entry.
std::optional<ReleaseDocument> parse_release_json(std::string_view body) {
  const auto doc = json::parse_value(body);
  if (!doc || !doc->is_object()) return std::nullopt;
  const auto tag = doc->find("tag_name");
  if (tag == doc->end() || !tag->is_string()) return std::nullopt;
  ReleaseDocument r;
  r.version = tag->get<std::string>();
  if (auto page = doc->find("html_url"); page != doc->end() && page->is_string()) r.release_page = page->get<std::string>();
  if (auto assets = doc->find("assets"); assets != doc->end() && assets->is_array()) {
    for (const auto& a : *assets) {
      if (!a.is_object()) continue;
      const auto name = a.find("name");
      const auto url = a.find("browser_download_url");
      if (name == a.end() || url == a.end() || !name->is_string() || !url->is_string()) continue;
      r.assets.push_back({name->get<std::string>(), url->get<std::string>()});
    }
  }
  return r;
}

std::optional<std::array<std::uint64_t, 3>> parse_version_triple(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  std::vector<std::string_view> parts;
  for (;;) {
    const auto dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  if (parts.size() < 2) return std::nullopt;
  std::array<std::uint64_t, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    if (i >= parts.size()) break;
    const auto n = parse_u64(parts[i]);
    if (!n) return std::nullopt;
    out[i] = *n;
  }
  return out;
}

// Sorts Windows assets into four classes: installer or zip, each with or without an ARM marker.
// The class loop is the outer one, so class rank beats list position, and the list order only
// settles ties within a class.
std::optional<ReleaseAsset> pick_platform_asset(const std::vector<ReleaseAsset>& assets, bool prefer_arm64) {
  auto marked = [](const std::string& n) { return contains(n, "aarch64") || contains(n, "arm64"); };
  auto test = [&](int which, const std::string& n) {
    if (!contains(n, "windows")) return false;
    const bool installer = n.ends_with("setup.exe");
    const bool archive = n.ends_with(".zip");
    switch (which) {
      case 1: return installer && marked(n);
      case 2: return installer && !marked(n);
      case 3: return archive && marked(n);
      default: return archive && !marked(n);
    }
  };
  // Without the preference an unmarked build comes before a marked one of the same kind.
  const std::array<int, 4> order = prefer_arm64 ? std::array<int, 4>{1, 2, 3, 4} : std::array<int, 4>{2, 1, 4, 3};
  for (int which : order)
    for (const auto& a : assets)
      if (test(which, a.name)) return a;
  return std::nullopt;
}

// Two passes, so the asset's own ".sha256" file wins even when SHA256SUMS is listed first.
std::optional<std::string> find_checksums_asset(const std::vector<ReleaseAsset>& assets, std::string_view chosen) {
  const std::string own = std::string(chosen) + ".sha256";
  for (const auto& a : assets)
    if (a.name == own) return a.url;
  for (const auto& a : assets)
    if (a.name == "SHA256SUMS") return a.url;
  return std::nullopt;
}

std::string rewrite_asset_url(const std::string& url, const UpdateEndpoints& endpoints) {
  const std::string& prefix = endpoints.storage_prefix;
  // The character after the prefix must be '/', so prefix P matches "P/x" but not "Px". The slash
  // stays in the remainder and joins it to the server.
  if (!prefix.empty() && url.starts_with(prefix) && url.size() > prefix.size() && url[prefix.size()] == '/')
    return endpoints.server + url.substr(prefix.size());
  return url;
}

CheckResult check_for_update(UpdateChannel channel, bool prefer_arm64, const UpdateTrust& trust,
                             const UpdateEndpoints& endpoints) {
  const std::string url = nonempty_env("DRAV_UPDATE_API").value_or(channel_manifest_url(channel, endpoints));
  FetchResult fetched = fetch_update_json(url);
  // Falls back to the general manifest only on a 404 from the channel URL. An explicit
  // DRAV_UPDATE_API is taken literally, and the last test avoids asking for the same URL twice.
  if (auto* st = std::get_if<HttpStatus>(&fetched);
      st && st->status == 404 && !nonempty_env("DRAV_UPDATE_API") && url != endpoints.latest)
    fetched = fetch_update_json(endpoints.latest);
  if (auto* st = std::get_if<HttpStatus>(&fetched))
    return CheckError{"update server answered HTTP " + std::to_string(st->status)};
  if (auto* nf = std::get_if<NetworkFailure>(&fetched)) return CheckError{"network error: " + nf->text};
  // Refers into fetched, which must not be reassigned from here on.
  const std::string& body = std::get<std::string>(fetched);
  auto doc = parse_release_json(body);
  if (!doc) return CheckError{"the release manifest could not be parsed"};
  for (auto& a : doc->assets) a.url = rewrite_asset_url(a.url, endpoints);
  ManifestVerdict verdict = parse_release_manifest(body, channel, trust);
  const bool is_newer = newer(doc->version, endpoints.running_version);
  bool replay = false;
  std::uint64_t last = 0;
  // Points into verdict, so it must not be used once verdict is moved into the result.
  const Signed* sig = std::get_if<Signed>(&verdict);
  if (is_newer && sig && trust.state_path) {
    if (auto state = read_update_state(*trust.state_path)) {
      last = state->sequence;
      // The sequence is compared only when the recorded version is not newer than the running one.
      // Running 1.2.0 with a record of 1.2.0 at sequence 7, a manifest with sequence 6 is a
      // replay, while 7 passes.
      if (!newer(state->version, endpoints.running_version)) replay = sig->sequence < state->sequence;
    }
  }
  log_manifest_verdict(channel, doc->version, verdict, replay, last, trust.enforce);
  // Comes after logging but before enforcement, so an unsigned manifest that offers nothing newer
  // is logged and does not become an error.
  if (!is_newer) return NoUpdate{};
  if (trust.enforce) {
    if (std::holds_alternative<Absent>(verdict)) return CheckError{rejection_text(NotSigned{})};
    if (auto* r = std::get_if<Rejected>(&verdict)) return CheckError{rejection_text(SignatureRejection{r->fault})};
    if (replay) return CheckError{rejection_text(Replay{sig->sequence, last})};
  }
  UpdateInfo info{doc->version, doc->release_page, pick_platform_asset(doc->assets, prefer_arm64), std::nullopt,
                  std::move(verdict)};
  if (info.asset) info.checksums_url = find_checksums_asset(doc->assets, info.asset->name);
  return info;
}

bool native_arm64() {
  // native_arch answers only when it differs from the build: an x86_64 build on an ARM64 machine
  // gets "ARM64" here, while a native ARM64 build gets nothing and is recognised through
  // build_arch.
  const auto native = platform::native_arch();
  return native ? *native == "ARM64" : platform::build_arch() == "ARM64";
}

CheckResult run_update_check(UpdateChannel channel) {
  return check_for_update(channel, native_arm64(), trusted_update_key(), builtin_endpoints());
}

}  // namespace drav::update
