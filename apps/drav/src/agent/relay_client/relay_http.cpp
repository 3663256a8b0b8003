/*
 * Sends HTTP requests to the relay through libcurl, checks whether the relay answers, starts a
 * local one when it does not, and derives project ids from git. Requests go through one shared
 * client, built on first use; its send() borrows an easy handle, lets the callbacks fill an
 * Exchange and gives the handle back. relay_request_text notes the time and base URL of an answer
 * unless it is a gateway error, and probe_local_relay uses a recent note in place of a new
 * request.
 */
#include "agent/relay_client/relay_http.h"

#include <curl/curl.h>

#include <array>
#include <cctype>
#include <mutex>
#include <thread>

#include "drav/core/thread.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"
#include "lib.h"
#include "settings/session.h"
#include "settings/text_util.h"

#ifndef DRAV_RELAY_DEFAULT_URL
#define DRAV_RELAY_DEFAULT_URL "https://relay.drav.app"
#endif

namespace drav::relay {
namespace {

constexpr std::string_view kGithubHost = "github.com";

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, because an empty text matches at every position.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for negative values, and a plain char above 127 can be negative,
  // hence the cast.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void global_curl_init() {
  // Threads that arrive while the first one is still initialising curl wait in call_once until it
  // is done.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// One share handle (connections, DNS, TLS sessions) and a free list of easy handles, so
// requests from any thread reuse warm connections.
struct RelayHttpClient::Impl {
  RelayClientOptions options;
  CURLSH* share = nullptr;
  // One mutex per kind of shared data, indexed by curl_lock_data, so a DNS lookup does not wait
  // for a thread that holds the TLS sessions.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;
  std::mutex pool_mu;
  std::vector<CURL*> idle;

  // Curl calls this around its use of the share; `user` is the Impl set as CURLSHOPT_USERDATA. The
  // access kind is ignored, so readers exclude each other too.
  static void lock_cb(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->share_locks[static_cast<std::size_t>(data)].lock();
  }
  static void unlock_cb(CURL*, curl_lock_data data, void* user) {
    static_cast<Impl*>(user)->share_locks[static_cast<std::size_t>(data)].unlock();
  }

  CURL* acquire() {
    {
      std::lock_guard lock(pool_mu);
      if (!idle.empty()) {
        CURL* h = idle.back();
        idle.pop_back();
        // Clears the options of the previous request but keeps the handle's live connections and
        // caches.
        curl_easy_reset(h);
        return h;
      }
    }
    // Made outside the lock, and null when curl cannot create a handle; send() checks for that.
    return curl_easy_init();
  }
  // Keeps at most max_idle_per_host handles: with a limit of 2 and two already idle, a third is
  // destroyed.
  void release(CURL* h) {
    std::lock_guard lock(pool_mu);
    if (idle.size() < static_cast<std::size_t>(options.max_idle_per_host)) {
      idle.push_back(h);
      return;
    }
    curl_easy_cleanup(h);
  }
};

namespace {

struct Exchange {
  RelayResponse response;
};

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
  static_cast<Exchange*>(user)->response.body.append(data, size * n);
  // Any count other than the full size makes curl abort the transfer with a write error.
  return size * n;
}

// Called once per header line. "X-Id: 7\r\n" is stored as "x-id" and "7"; the blank line that ends
// a block has no colon and is passed over. Repeated names stay as separate entries.
std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::string_view line(data, size * n);
  if (starts_with(line, "HTTP/")) {
    ex->response.headers.clear();  // a redirect or an interim answer starts a new block
    return size * n;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return size * n;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
    value.remove_suffix(1);
  }
  ex->response.headers.emplace_back(lower_ascii(line.substr(0, colon)), std::string(value));
  return size * n;
}

IoKind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return IoKind::TimedOut;
    case CURLE_COULDNT_CONNECT: return IoKind::ConnectionRefused;
    case CURLE_COULDNT_RESOLVE_HOST: return IoKind::HostUnreachable;
    case CURLE_UNSUPPORTED_PROTOCOL: return IoKind::Unsupported;
    case CURLE_URL_MALFORMAT: return IoKind::InvalidInput;
    case CURLE_SEND_ERROR: return IoKind::BrokenPipe;
    case CURLE_RECV_ERROR: return IoKind::ConnectionReset;
    default: return IoKind::Other;
  }
}

}  // namespace

// Compares without regard to ASCII case and returns the first match, so a later header of the same
// name is not seen.
std::optional<std::string> RelayRequest::header_value(std::string_view name) const {
  const std::string wanted = lower_ascii(name);
  for (const auto& [k, v] : headers) {
    if (lower_ascii(k) == wanted) return v;
  }
  return std::nullopt;
}

RelayHttpClient::RelayHttpClient(RelayClientOptions options) : impl_(std::make_unique<Impl>()) {
  global_curl_init();
  // Decides once, for the client's whole life, whether plain http is allowed. It has to read
  // base_url before options is moved from below.
  plain_http_ = relay_host_is_loopback(relay_host_of(options.base_url));
  user_agent_ = relay_user_agent();
  impl_->options = std::move(options);
  impl_->share = curl_share_init();
  curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, &Impl::lock_cb);
  curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock_cb);
  // The callbacks get the raw Impl pointer, which stays valid because the Impl lives on the heap
  // until the client is destroyed.
  curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, impl_.get());
  curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

// The easy handles go first: curl_share_cleanup refuses to free a share that a handle still uses.
// No send() may be running at this point.
RelayHttpClient::~RelayHttpClient() {
  for (CURL* h : impl_->idle) curl_easy_cleanup(h);
  impl_->idle.clear();
  curl_share_cleanup(impl_->share);
}

// Fails just for transport errors. An HTTP status such as 404 or 500 is a normal result here, and
// the caller has to look at it.
Result<RelayResponse> RelayHttpClient::send(const RelayRequest& request) const {
  CURL* h = impl_->acquire();
  if (h == nullptr) return fail("could not start an HTTP request", IoKind::OutOfMemory);
  Exchange ex;
  char errbuf[CURL_ERROR_SIZE] = {0};
  const char* protocols = plain_http_ ? "http,https" : "https";
  curl_easy_setopt(h, CURLOPT_SHARE, impl_->share);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
  // The same list binds redirects, so a remote relay cannot redirect a request to plain http.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  // Keeps curl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent_.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(impl_->options.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_MAXCONNECTS, impl_->options.max_idle_per_host);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (impl_->options.ca_file) curl_easy_setopt(h, CURLOPT_CAINFO, impl_->options.ca_file->c_str());
  // Limits the whole transfer. Without it the connect phase has a limit but a slow answer does
  // not.
  if (request.timeout) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);

  // GET and HEAD requests go out without request.body, even when it is set.
  if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    if (request.method == "POST") {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
    } else {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // A POST sets its data even when empty, as curl would otherwise ask its read callback for a
    // body. The explicit size lets bodies hold zero bytes. Curl does not copy the data, so request
    // must live until the transfer ends.
    if (request.method == "POST" || !request.body.empty()) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    }
  }

  curl_slist* headers = nullptr;
  for (const auto& [k, v] : request.headers) headers = curl_slist_append(headers, (k + ": " + v).c_str());
  // A header name with nothing after the colon removes the form content type that curl adds to a
  // POST by itself.
  if (request.body.empty() && request.method == "POST") headers = curl_slist_append(headers, "Content-Type:");
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

  const CURLcode code = curl_easy_perform(h);
  long status = 0;
  // The status has to be read before release(), after which another thread may take the handle and
  // reset it.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // The handle goes back to the pool and outlives this call, while the header list and errbuf do
  // not, so both pointers are taken out first.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_slist_free_all(headers);
  impl_->release(h);

  if (code != CURLE_OK) {
    std::string message;
    // Covers a request URL that is itself plain http. A refused redirect keeps curl's own text.
    if (code == CURLE_UNSUPPORTED_PROTOCOL && !plain_http_ && starts_with(request.url, "http://")) {
      message = "refused to send a plain http request to a relay that is not on this machine";
    } else {
      message = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(code));
    }
    return fail(std::move(message), kind_of(code));
  }
  ex.response.status = static_cast<std::uint16_t>(status);
  return std::move(ex.response);
}

std::string relay_user_agent() { return "Drav/" + std::string(app::version()) + " (linux)"; }

std::shared_ptr<RelayHttpClient> build_relay_http_client(RelayClientOptions options) {
  return std::make_shared<RelayHttpClient>(std::move(options));
}

std::shared_ptr<RelayHttpClient> build_relay_http_client() {
  RelayClientOptions options;
  options.base_url = relay_base_url();
  return build_relay_http_client(std::move(options));
}

namespace {

// mu guards client and next_options, last_mu guards last. With two locks, noting an answer does
// not wait while a client is being built.
struct Shared {
  std::mutex mu;
  std::shared_ptr<RelayHttpClient> client;
  std::optional<RelayClientOptions> next_options;
  std::mutex last_mu;
  std::optional<RelayLastAnswer> last;
};

Shared& shared() {
  static Shared s;
  return s;
}

}  // namespace

// The lock is held during the build, so threads that arrive together get the same client. A
// caller's shared_ptr keeps a client alive after the tests have reset the shared one.
std::shared_ptr<RelayHttpClient> relay_http_client() {
  Shared& s = shared();
  std::lock_guard lock(s.mu);
  if (!s.client) {
    if (s.next_options) {
      RelayClientOptions options = *s.next_options;
      if (options.base_url.empty()) options.base_url = relay_base_url();
      s.client = build_relay_http_client(std::move(options));
    } else {
      s.client = build_relay_http_client();
    }
  }
  return s.client;
}

std::string_view default_relay_url() { return DRAV_RELAY_DEFAULT_URL; }

std::string relay_base_url() {
  std::string chosen(default_relay_url());
  if (auto v = settings::detail::env_text("DRAV_RELAY_URL")) {
    if (!settings::detail::trim_unicode(*v).empty()) chosen = *v;
  }
  std::string url(settings::detail::trim_unicode(chosen));
  while (!url.empty() && url.back() == '/') url.pop_back();
  if (starts_with(url, "http://") || starts_with(url, "https://")) return url;
  return "http://" + url;
}

std::string relay_host_of(std::string_view base_url) {
  std::string_view rest = base_url;
  if (starts_with(rest, "http://")) rest.remove_prefix(7);
  if (starts_with(rest, "https://")) rest.remove_prefix(8);
  rest = rest.substr(0, rest.find('/'));
  // The bracketed form comes first, since an IPv6 host has colons of its own: "[::1]:8080" gives
  // "::1", while "localhost:8080" is cut at its colon.
  if (starts_with(rest, "[")) {
    rest.remove_prefix(1);
    return std::string(rest.substr(0, rest.find(']')));
  }
  return std::string(rest.substr(0, rest.find(':')));
}

// Compares exact text. Any other spelling of this machine counts as remote, which rules out plain
// http and starting a local relay.
bool relay_host_is_loopback(std::string_view host) {
  return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

std::expected<std::string, RelayTextError> relay_request_text(std::string_view path) {
  const std::string base = relay_base_url();
  RelayRequest request;
  request.url = base + std::string(path);
  request.timeout = kRelayTextTimeout;
  request = settings::add_relay_auth(std::move(request));
  auto answer = relay_http_client()->send(request);
  // Status 0 marks a request that got no HTTP answer; the text is then the transport error.
  if (!answer) return std::unexpected(RelayTextError{0, answer.error().message});
  const std::uint16_t status = answer->status;
  // Gateway errors can come from a proxy whose relay is down, so they do not count as a sign of
  // life. Other statuses do, even 401 or 500.
  if (status != 502 && status != 503 && status != 504) {
    Shared& s = shared();
    std::lock_guard lock(s.last_mu);
    s.last = RelayLastAnswer{base, std::chrono::steady_clock::now()};
  }
  if (status >= 200 && status <= 299) return std::move(answer->body);
  return std::unexpected(RelayTextError{status, std::move(answer->body)});
}

std::optional<RelayLastAnswer> relay_last_answer() {
  Shared& s = shared();
  std::lock_guard lock(s.last_mu);
  return s.last;
}

// Blocks for up to `limit` and drops the outcome, so the caller cannot tell whether the relay got
// the request.
void send_sign_out(const std::string& token, std::chrono::milliseconds limit) {
  RelayRequest request;
  request.method = "POST";
  request.url = relay_base_url() + "/v1/auth/signout";
  request.header("authorization", "Bearer " + token);
  request.timeout = limit;
  (void)relay_http_client()->send(request);
}

// Gives ssh and http clones of a GitHub project one name: both forms of o/r.git become
// "github.com/o/r". Remotes on other hosts lose the ".git" ending but keep the rest.
std::string normalize_project_remote(std::string url) {
  while (url.size() >= 4 && url.ends_with(".git")) url.resize(url.size() - 4);
  const std::string host(kGithubHost);
  replace_all(url, "git@" + host + ":", host + "/");
  replace_all(url, "https://" + host + "/", host + "/");
  replace_all(url, "http://" + host + "/", host + "/");
  return url;
}

namespace {

// Needs a 2xx status. A 404 gives false here, yet relay_request_text still notes it as an answer.
bool health_ok() { return relay_request_text("/health").has_value(); }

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
  // A failed start is not reported; the probe notices it when its health checks run out.
  if (!child) return;
  auto owned = std::make_shared<platform::Child>(std::move(*child));
  // The lambda shares ownership of the child, which keeps it alive until wait() returns. If no
  // thread can be started, try_wait() makes one attempt without blocking.
  if (!core::spawn_named("relay-reaper", [owned] { (void)owned->wait(); })) (void)owned->try_wait();
}

}  // namespace

bool probe_local_relay() { return probe_local_relay(ProbeTiming{}); }

bool probe_local_relay(const ProbeTiming& timing) {
  const std::string base = relay_base_url();
  const auto now = timing.steady_now ? timing.steady_now() : std::chrono::steady_clock::now();
  // A recent answer saves the request, but just for the same base URL, so a changed DRAV_RELAY_URL
  // leads to a real check.
  if (auto last = relay_last_answer();
      last && last->base_url == base &&
      std::chrono::duration_cast<std::chrono::seconds>(now - last->at) < timing.fresh_answer) {
    return true;
  }
  if (health_ok()) return true;
  // A remote relay cannot be started from here, so it is just asked again. With remote_retries at
  // 3, up to four health requests are made, counting the one above.
  if (!relay_host_is_loopback(relay_host_of(base))) {
    for (int i = 0; i < timing.remote_retries; ++i) {
      sleep_for(timing, timing.remote_wait);
      if (health_ok()) return true;
    }
    return false;
  }
  std::error_code ec;
  const std::filesystem::path exe =
      timing.executable ? *timing.executable : std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return false;
  // The relay program is looked for beside the running executable; without it the probe gives up
  // at once and does not wait.
  const std::filesystem::path program = exe.parent_path() / "drav-relay";
  if (!std::filesystem::is_regular_file(program, ec)) return false;
  start_local_relay(program);
  // The program is started once and then polled. False means no healthy answer in time; the
  // process may still be running.
  for (int i = 0; i < timing.local_retries; ++i) {
    sleep_for(timing, timing.local_wait);
    if (health_ok()) return true;
  }
  return false;
}

// Hashes the origin remote, else the top folder of the repository, else the folder path. Clones
// with the same remote share an id wherever they lie, and subfolders share the id of their
// repository.
std::string project_id_of_folder(const std::filesystem::path& folder) {
  auto git_answer = [&](std::vector<std::string> args) -> std::optional<std::string> {
    auto cmd = platform::git_command(folder);
    cmd.args(args);
    auto out = cmd.output();
    // A failed git command and a blank answer both give nothing, which moves the choice on to the
    // next source.
    if (!out || !out->status.success()) return std::nullopt;
    const std::string text = core::from_utf8_lossy(out->stdout_text);
    std::string trimmed(settings::detail::trim_unicode(text));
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
  // Twelve hex digits keep 48 bits of the hash.
  return settings::detail::sha256_hex(key).substr(0, 12);
}

namespace testing {
// Takes the two locks one after the other and never together, so no lock order arises.
// next_options stays and shapes the next client.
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
  // Dropping the client makes the next relay_http_client() call build one from the new options, or
  // from the defaults after nullopt.
  s.client.reset();
}
}  // namespace testing

}  // namespace drav::relay
