#pragma once
// The relay address, the shared relay HTTP client and the small relay calls built on it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drav/core/channel.h"
#include "drav/core/clock.h"
#include "drav/core/http_client.h"
#include "drav/core/result.h"

namespace drav::platform {
class NetworkWatch;
}

namespace drav::relay {

// Built-in relay address; a build may override it with -DDRAV_RELAY_DEFAULT_URL="...".
std::string_view default_relay_url();

// DRAV_RELAY_URL when set and not blank, else the built-in address; trimmed, trailing
// slashes removed, "http://" put in front of a bare host.
std::string relay_base_url();

// The host of an address: scheme stripped, cut at the first "/", the text inside "[...]"
// or before the first ":".
std::string relay_host_of(std::string_view base_url);

// "localhost", "127.0.0.1" or "::1": the only hosts that may be reached without TLS.
bool relay_host_is_loopback(std::string_view host);

struct RelayClientOptions {
  std::string base_url;                          // decides the HTTPS-only rule; empty: the current one
  std::optional<std::filesystem::path> ca_file;  // trusted instead of the system store (tests)
};

// "404 Not Found"; the bare number for a status without a known phrase.
std::string http_status_text(long status);

// "Drav/<version> (linux)".
std::string relay_user_agent();

// A new client for the relay: Drav's user agent, 10 s to connect, no overall limit (each
// request sets its own), and https only unless the relay's host is this machine.
std::shared_ptr<const core::HttpClient> build_relay_http_client();
std::shared_ptr<const core::HttpClient> build_relay_http_client(RelayClientOptions options);

// The one client of every relay call of the process, built on first use.
std::shared_ptr<const core::HttpClient> relay_http_client();

struct RelayTextError {
  std::uint16_t status = 0;  // 0: no HTTP answer arrived
  std::string text;          // the body, or the transport failure's message
};

inline constexpr std::chrono::milliseconds kRelayTextTimeout{6000};

// GET base + path with the bearer token; the body of a 2xx answer.
std::expected<std::string, RelayTextError> relay_request_text(std::string_view path);

// When the relay last answered with anything but 502, 503 or 504.
struct RelayLastAnswer {
  std::string base_url;
  std::chrono::steady_clock::time_point at;
};
std::optional<RelayLastAnswer> relay_last_answer();

// What one "/health" request came to.
struct HealthTry {
  bool healthy = false;                    // a 2xx answer
  std::optional<core::HttpError> no_answer;  // the transport failure when no HTTP answer came
};

// Waits and polls for the probe; the defaults are the product's.
struct ProbeTiming {
  std::chrono::seconds fresh_answer{60};
  int remote_retries = 16;
  std::chrono::milliseconds remote_wait{2000};
  int local_retries = 25;
  std::chrono::milliseconds local_wait{120};
  std::function<void(std::chrono::milliseconds)> sleep;                  // empty: really sleep
  const core::Clock* clock = nullptr;                                   // null: the system clock
  std::optional<std::filesystem::path> executable;                      // empty: /proc/self/exe
  // Whether the machine's links, addresses, routes or resolver files changed since the last
  // ask; empty: the kernel's route notices, or without them whether any route leaves loopback.
  std::function<bool()> network_changed;
  std::function<HealthTry()> ask;  // empty: GET "/health" on the relay
  // Set: while only a change of the network can give a try another outcome, the tries are
  // slept through on this, which is handed the watch (null where `network_changed` stands in
  // for it) and the time left and says whether it woke early; the next try then comes at its
  // own time. Empty: every try wakes.
  std::function<bool(platform::NetworkWatch*, std::chrono::milliseconds)> wait_for_change;
};

// True when the relay answers; starts `drav-relay` beside the executable for a relay on
// this machine that does not answer.
bool probe_local_relay();
bool probe_local_relay(const ProbeTiming& timing);

// POST base + "/v1/auth/signout" with the token, waiting at most `limit`; answer ignored.
void send_sign_out(const std::string& token, std::chrono::milliseconds limit);

inline constexpr std::chrono::milliseconds kSignOutTimeout{6000};

// The request with "authorization: Bearer <token>" added when a token exists.
core::HttpRequest add_relay_auth(core::HttpRequest request);

// Sends a prepared request on the shared relay client: the answer whatever its status, or
// the transport failure; noted as what the relay last did (relay_reach.h).
core::HttpResult send_relay_request(const core::HttpRequest& request);

// Tells the relay (at most `limit`), then forgets the session locally. Never fails.
void sign_out(std::chrono::milliseconds limit = kSignOutTimeout);

// The text a folder's project identifier is derived from, given its origin remote.
std::string normalize_project_remote(std::string url);

// First 12 hex digits of SHA-256 of the folder's origin remote, else its top level, else its path.
std::string project_id_of_folder(const std::filesystem::path& folder);

namespace testing {
// Drops the shared client and the last answer, so the next call rebuilds for the current address.
void reset_relay_http();
// Options of the next shared client (a CA file for HTTPS tests); empty restores the defaults.
void set_shared_client_options(std::optional<RelayClientOptions> options);
}  // namespace testing

}  // namespace drav::relay
