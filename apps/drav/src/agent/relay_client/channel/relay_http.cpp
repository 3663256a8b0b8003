#include "agent/relay_client/channel/relay_http.h"

#include <mutex>
#include <thread>

#include "agent/relay_client/channel/relay_reach.h"
#include "drav/core/unicode.h"
#include "drav/core/log.h"
#include "drav/core/sha256.h"
#include "drav/core/thread.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"
#include "drav/platform/net_routes.h"
#include "version.h"
#include "settings/session.h"
#include "settings/text_util.h"

#ifndef DRAV_RELAY_DEFAULT_URL
#define DRAV_RELAY_DEFAULT_URL "https://relay.drav.app"
#endif

namespace drav::relay {
namespace {

constexpr std::string_view kGithubHost = "github.com";

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
}

}  // namespace

std::string relay_user_agent() { return "Drav/" + std::string(app::version()) + " (linux)"; }

std::shared_ptr<const core::HttpClient> build_relay_http_client(RelayClientOptions options) {
  if (options.base_url.empty()) options.base_url = relay_base_url();
  core::HttpClientOptions http;
  http.connect_timeout = std::chrono::seconds(10);
  http.total_timeout = std::chrono::milliseconds(0);  // none: every caller sets its own
  http.user_agent = relay_user_agent();
  http.ca_file = std::move(options.ca_file);
  // The rule covers redirects too: curl refuses any scheme not listed here.
  if (relay_host_is_loopback(relay_host_of(options.base_url))) {
    http.allowed_schemes = {"http", "https"};
  } else {
    http.allowed_schemes = {"https"};
  }
  return std::make_shared<const core::HttpClient>(std::move(http));
}

std::shared_ptr<const core::HttpClient> build_relay_http_client() { return build_relay_http_client({}); }

namespace {

struct Shared {
  std::mutex mu;
  std::shared_ptr<const core::HttpClient> client;
  std::optional<RelayClientOptions> next_options;
  std::mutex last_mu;
  std::optional<RelayLastAnswer> last;
};

// Never freed: a relay probe or upload thread may still ask for the client while the
// program's statics are torn down.
Shared& shared() {
  static Shared* s = new Shared;
  return *s;
}

}  // namespace

std::shared_ptr<const core::HttpClient> relay_http_client() {
  Shared& s = shared();
  std::lock_guard lock(s.mu);
  if (!s.client) s.client = build_relay_http_client(s.next_options.value_or(RelayClientOptions{}));
  return s.client;
}

std::string http_status_text(long status) {
  struct Phrase {
    long status;
    const char* text;
  };
  static constexpr Phrase kPhrases[] = {
      {400, "Bad Request"},       {401, "Unauthorized"},         {402, "Payment Required"},
      {403, "Forbidden"},         {404, "Not Found"},            {405, "Method Not Allowed"},
      {408, "Request Timeout"},   {409, "Conflict"},             {410, "Gone"},
      {413, "Payload Too Large"}, {422, "Unprocessable Entity"}, {429, "Too Many Requests"},
      {500, "Internal Server Error"}, {501, "Not Implemented"},  {502, "Bad Gateway"},
      {503, "Service Unavailable"},   {504, "Gateway Timeout"},
  };
  for (const auto& p : kPhrases)
    if (p.status == status) return std::to_string(status) + " " + p.text;
  return std::to_string(status);
}

std::string_view default_relay_url() { return DRAV_RELAY_DEFAULT_URL; }

std::string relay_base_url() {
  std::string chosen(default_relay_url());
  if (auto v = settings::detail::env_text("DRAV_RELAY_URL")) {
    if (!core::trim(*v).empty()) chosen = *v;
  }
  std::string url(core::trim(chosen));
  while (!url.empty() && url.back() == '/') url.pop_back();
  if (starts_with(url, "http://") || starts_with(url, "https://")) return url;
  return "http://" + url;
}

std::string relay_host_of(std::string_view base_url) {
  std::string_view rest = base_url;
  if (starts_with(rest, "http://")) rest.remove_prefix(7);
  if (starts_with(rest, "https://")) rest.remove_prefix(8);
  rest = rest.substr(0, rest.find('/'));
  if (starts_with(rest, "[")) {
    rest.remove_prefix(1);
    return std::string(rest.substr(0, rest.find(']')));
  }
  return std::string(rest.substr(0, rest.find(':')));
}

bool relay_host_is_loopback(std::string_view host) {
  return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

namespace {

// `transport` gets the failure when no HTTP answer arrived; `counted`: the outcome is noted as
// what the relay last did (the probe's tries are not).
std::expected<std::string, RelayTextError> request_text(std::string_view path, core::HttpError* transport,
                                                        bool counted) {
  const std::string base = relay_base_url();
  core::HttpRequest request;
  request.url = base + std::string(path);
  request.total_timeout = kRelayTextTimeout;
  request = add_relay_auth(std::move(request));
  auto answer = relay_http_client()->send(request);
  if (!answer) {
    if (counted) note_relay_failure(answer.error());
    if (transport) *transport = answer.error();
    return std::unexpected(RelayTextError{0, answer.error().message});
  }
  if (counted) note_relay_answered(answer->status);
  const auto status = static_cast<std::uint16_t>(answer->status);
  if (relay_answered_itself(status)) {
    Shared& s = shared();
    std::lock_guard lock(s.last_mu);
    s.last = RelayLastAnswer{base, core::system_clock().steady_now()};
  }
  std::string body = core::from_utf8_lossy(answer->body);
  if (status >= 200 && status <= 299) return body;
  return std::unexpected(RelayTextError{status, std::move(body)});
}

}  // namespace

std::expected<std::string, RelayTextError> relay_request_text(std::string_view path) {
  return request_text(path, nullptr, true);
}

std::optional<RelayLastAnswer> relay_last_answer() {
  Shared& s = shared();
  std::lock_guard lock(s.last_mu);
  return s.last;
}

void send_sign_out(const std::string& token, std::chrono::milliseconds limit) {
  core::HttpRequest request;
  request.method = "POST";
  request.url = relay_base_url() + "/v1/auth/signout";
  request.headers.emplace_back("authorization", "Bearer " + token);
  request.total_timeout = limit;
  (void)relay_http_client()->send(request);  // the local session goes whatever the relay answers
}

core::HttpRequest add_relay_auth(core::HttpRequest request) {
  if (auto token = settings::relay_token()) request.headers.emplace_back("authorization", "Bearer " + *token);
  return request;
}

core::HttpResult send_relay_request(const core::HttpRequest& request) {
  auto answer = relay_http_client()->send(request);
  if (answer) note_relay_answered(answer->status);
  else note_relay_failure(answer.error());
  return answer;
}

void sign_out(std::chrono::milliseconds limit) {
  if (auto token = settings::relay_token()) send_sign_out(*token, limit);
  settings::forget_saved_session();
}

std::string normalize_project_remote(std::string url) {
  while (url.size() >= 4 && url.ends_with(".git")) url.resize(url.size() - 4);
  const std::string host(kGithubHost);
  replace_all(url, "git@" + host + ":", host + "/");
  replace_all(url, "https://" + host + "/", host + "/");
  replace_all(url, "http://" + host + "/", host + "/");
  return url;
}

namespace {

bool health_ok() { return request_text("/health", nullptr, false).has_value(); }

HealthTry ask_health() {
  HealthTry out;
  core::HttpError transport{core::HttpErrorKind::Transport, {}, 0};
  auto answer = request_text("/health", &transport, false);
  out.healthy = answer.has_value();
  if (!answer && answer.error().status == 0) out.no_answer = std::move(transport);
  return out;
}

// One "/health" try of the remote retries. A try that found no way to the relay (no route, no
// name, a refused or timed-out connection) is made again only when the way may now differ: the
// machine's network or resolver files changed, or the address the last try reached now takes a
// connection. Otherwise it counts as failed without a request, so a window left offline spends
// nothing between tries on any network.
struct RemoteTries {
  const ProbeTiming& timing;
  // Opened before the first try, so a change during it counts.
  std::optional<platform::NetworkWatch> watch = timing.network_changed ? std::nullopt : platform::NetworkWatch::open();
  bool no_way = false;
  std::optional<platform::SocketAddress> reached = std::nullopt;

  bool network_changed() {
    if (timing.network_changed) return timing.network_changed();
    if (watch) return watch->changed();
    return platform::has_route_beyond_loopback();
  }

  bool way_may_differ() {
    if (network_changed()) return true;
    return reached && platform::tcp_connection_opens(*reached, kRelayTextTimeout);
  }

  // Only a change of the network can help: no way was found, and no address to look at again.
  bool waits_for_change() const {
    if (!timing.wait_for_change || !no_way || reached) return false;
    return watch ? watch->can_wait() : bool(timing.network_changed);
  }
  bool wait_for_change(std::chrono::milliseconds limit) {
    return timing.wait_for_change(watch ? &*watch : nullptr, limit);
  }

  bool try_once() {
    if (no_way && !way_may_differ()) return false;
    HealthTry got = timing.ask ? timing.ask() : ask_health();
    if (got.healthy) return true;
    const auto kind = got.no_answer ? got.no_answer->kind : core::HttpErrorKind::Transport;
    no_way = kind == core::HttpErrorKind::Resolve || kind == core::HttpErrorKind::Connect ||
             kind == core::HttpErrorKind::Timeout;
    reached = no_way ? platform::numeric_socket_address(got.no_answer->peer_ip, got.no_answer->peer_port) : std::nullopt;
    return false;
  }
};

void sleep_for(const ProbeTiming& timing, std::chrono::milliseconds d) {
  if (timing.sleep) {
    timing.sleep(d);
  } else {
    std::this_thread::sleep_for(d);
  }
}

// Started detached: its own process group, no secrets, no terminal streams. A waiter
// thread reaps it so it never lingers as a zombie; Drav does not track it further.
void start_local_relay(const std::filesystem::path& program) {
  auto cmd = platform::scrubbed_command(program.string());
  cmd.own_process_group()
      .set_stdin(platform::Stdio::null())
      .set_stdout(platform::Stdio::null())
      .set_stderr(platform::Stdio::null());
  auto child = cmd.spawn();
  if (!child) return;
  auto owned = std::make_shared<platform::Child>(std::move(*child));
  // The reaper only reaps; how the relay ended is nobody's business here.
  auto reaper = core::spawn_named("relay-reaper", [owned] { (void)owned->wait(); });
  if (!reaper) {
    log::warn("drav::relay", "relay-reaper: " + reaper.error().message);
    (void)owned->try_wait();  // reaps it if it has already gone; a later exit stays a zombie
  }
}

}  // namespace

bool probe_local_relay() { return probe_local_relay(ProbeTiming{}); }

bool probe_local_relay(const ProbeTiming& timing) {
  const std::string base = relay_base_url();
  const auto now = (timing.clock ? *timing.clock : core::system_clock()).steady_now();
  if (auto last = relay_last_answer();
      last && last->base_url == base &&
      std::chrono::duration_cast<std::chrono::seconds>(now - last->at) < timing.fresh_answer) {
    return true;
  }
  if (!relay_host_is_loopback(relay_host_of(base))) {
    RemoteTries tries{timing};
    if (tries.try_once()) return true;
    const core::Clock& clock = timing.clock ? *timing.clock : core::system_clock();
    for (int i = 0; i < timing.remote_retries;) {
      if (tries.waits_for_change()) {
        // Every try until a change would fail without a request: none of them wakes. After a
        // change the next try keeps its own time, so the tries' number and spacing stand.
        const auto from = clock.steady_now();
        if (!tries.wait_for_change(timing.remote_wait * (timing.remote_retries - i))) return false;
        const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(clock.steady_now() - from);
        const std::int64_t gone = passed / timing.remote_wait;
        if (i + gone + 1 > timing.remote_retries) return false;
        i += static_cast<int>(gone) + 1;
        sleep_for(timing, timing.remote_wait * (gone + 1) - passed);
      } else {
        sleep_for(timing, timing.remote_wait);
        ++i;
      }
      if (tries.try_once()) return true;
    }
    return false;
  }
  if (health_ok()) return true;
  std::error_code ec;
  const std::filesystem::path exe =
      timing.executable ? *timing.executable : std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return false;
  const std::filesystem::path program = exe.parent_path() / "drav-relay";
  if (!std::filesystem::is_regular_file(program, ec)) return false;
  start_local_relay(program);
  for (int i = 0; i < timing.local_retries; ++i) {
    sleep_for(timing, timing.local_wait);
    if (health_ok()) return true;
  }
  return false;
}

std::string project_id_of_folder(const std::filesystem::path& folder) {
  auto git_answer = [&](std::vector<std::string> args) -> std::optional<std::string> {
    auto cmd = platform::git_command(folder);
    cmd.args(args);
    auto out = cmd.output();
    if (!out || !out->status.success()) return std::nullopt;
    const std::string text = core::from_utf8_lossy(out->stdout_text);
    std::string trimmed(core::trim(text));
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
  };
  std::string key;
  if (auto remote = git_answer({"remote", "get-url", "origin"})) {
    key = normalize_project_remote(std::move(*remote));
  } else if (auto top = git_answer({"rev-parse", "--show-toplevel"})) {
    key = std::move(*top);
  } else {
    key = core::from_utf8_lossy(folder.native());
  }
  return core::sha256_hex(key).substr(0, 12);
}

namespace testing {
void reset_relay_http() {
  Shared& s = shared();
  {
    std::lock_guard lock(s.mu);
    s.client.reset();
  }
  std::lock_guard lock(s.last_mu);
  s.last.reset();
}
void set_shared_client_options(std::optional<RelayClientOptions> options) {
  Shared& s = shared();
  std::lock_guard lock(s.mu);
  s.next_options = std::move(options);
  s.client.reset();
}
}  // namespace testing

}  // namespace drav::relay
