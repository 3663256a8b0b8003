/*
 * Sends HTTP requests through a libcurl that is opened at run time and called through a table of
 * function pointers. A send checks the URL's scheme, leases a curl handle, applies the client's
 * settings if the handle lacks them, then sets the request's own options and performs the
 * transfer. Curl's callbacks fill a Transfer on the sender's stack, from which send builds the
 * response or picks the error. Handles belong to one thread each, while the library table and the
 * share handle serve the whole process.
 */
#include "drav/core/http_client.h"

// Calls go through the table below, not curl's type-checking macros.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "drav/core/shared_library.h"

// Debian's libcurl brings in gnutls only through librtmp, and gnutls sets itself up (with
// p11-kit) in a constructor as it loads. No transfer here may use RTMP, so nothing ever calls
// it: gnutls asks the program whether to skip that start (the executable exports this).
extern "C" __attribute__((visibility("default"))) int _gnutls_global_init_skip(void) { return 1; }

namespace drav::core {

namespace {

// libcurl and the libraries it brings (Kerberos, LDAP, SSH, RTMP and their TLS stack) are
// opened on the first send rather than at the program's start: a window that never goes on
// the network never maps them.
#define DRAV_CURL_CALLS(X) \
  X(curl_global_init)      \
  X(curl_share_init)       \
  X(curl_share_setopt)     \
  X(curl_easy_init)        \
  X(curl_easy_cleanup)     \
  X(curl_easy_reset)       \
  X(curl_easy_setopt)      \
  X(curl_easy_perform)     \
  X(curl_easy_getinfo)     \
  X(curl_easy_strerror)    \
  X(curl_slist_append)     \
  X(curl_slist_free_all)

// The call list expands once here into fields typed from curl's own declarations and once in
// open_curl into lookups by name, so a newly used curl function needs adding only to that list.
struct CurlCalls {
#define DRAV_CURL_FIELD(name) decltype(&::name) name = nullptr;
  DRAV_CURL_CALLS(DRAV_CURL_FIELD)
#undef DRAV_CURL_FIELD
};

using CurlLibrary = CallTable<CurlCalls>;

CurlLibrary open_curl(const char* soname) {
  return open_call_table<CurlCalls>(soname, [](CurlCalls& c, auto find) {
#define DRAV_CURL_BIND(name) c.name = reinterpret_cast<decltype(c.name)>(find(#name));
    DRAV_CURL_CALLS(DRAV_CURL_BIND)
#undef DRAV_CURL_BIND
  });
}

// Opened once and kept: a library the share handle and thread handles point into stays.
std::atomic<const CurlLibrary*>& curl_slot() {
  static std::atomic<const CurlLibrary*> slot{nullptr};
  return slot;
}

const CurlLibrary& curl_library() {
  // The usual path takes no lock. The acquire load pairs with the release store below, so a thread
  // that sees the pointer also sees the filled table.
  if (const CurlLibrary* l = curl_slot().load(std::memory_order_acquire)) return *l;
  static std::mutex opening;
  std::lock_guard lock(opening);
  // Another thread may have opened the library while this one waited for the mutex.
  if (const CurlLibrary* l = curl_slot().load(std::memory_order_acquire)) return *l;
  const CurlLibrary* l = new CurlLibrary(open_curl("libcurl.so.4"));
  // A table whose opening failed is stored too, so later sends report the same problem instead of
  // trying again.
  curl_slot().store(l, std::memory_order_release);
  return *l;
}

// Only reached once a send has the library.
const CurlCalls& curl() { return curl_library().calls; }

// One share handle for the process: DNS cache, TLS sessions and the
// connection pool, guarded by one lock per kind of data.
struct CurlShare {
  CURLSH* handle = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  CurlShare() {
    curl().curl_global_init(CURL_GLOBAL_ALL);
    handle = curl().curl_share_init();
    // Sends still work without a share handle: they skip CURLOPT_SHARE, and nothing is shared
    // between handles.
    if (!handle) return;
    // The lock functions and their user pointer are in place before any kind of data is shared.
    // Curl keeps the address of this object, so it must not move.
    curl().curl_share_setopt(handle, CURLSHOPT_LOCKFUNC, &CurlShare::lock);
    curl().curl_share_setopt(handle, CURLSHOPT_UNLOCKFUNC, &CurlShare::unlock);
    curl().curl_share_setopt(handle, CURLSHOPT_USERDATA, this);
    curl().curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl().curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl().curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  }
  // Left alive to the end of the process: worker threads may still use it.

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    auto* self = static_cast<CurlShare*>(user);
    // The access argument is ignored, so readers exclude each other too. Curl unlocks in a
    // separate callback, which rules out a scoped guard; unlock must compute the same index.
    self->locks[static_cast<std::size_t>(data) % CURL_LOCK_DATA_LAST].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    auto* self = static_cast<CurlShare*>(user);
    self->locks[static_cast<std::size_t>(data) % CURL_LOCK_DATA_LAST].unlock();
  }
};

CurlShare& share() {
  // Initialising a function static runs once even when several threads make their first send
  // together.
  static CurlShare* s = new CurlShare();
  return *s;
}

// State of one send, handed to the callbacks as their user pointer. on_body, on_head and cancel
// point at things the caller owns, which must outlive the transfer. too_large and stopped keep the
// real cause of a refused write, which curl itself reports only as a write error.
struct Transfer {
  std::string body;
  HttpHeaders headers;
  std::size_t cap = 0;
  std::size_t received = 0;
  const std::function<bool(std::string_view)>* on_body = nullptr;
  const std::function<bool(long, const HttpHeaders&)>* on_head = nullptr;
  long status = 0;
  bool head_done = false;
  const std::atomic<bool>* cancel = nullptr;
  bool too_large = false;
  bool stopped = false;
};

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  // Counts bytes as curl delivers them, after any content decoding. A piece that crosses the cap
  // is refused whole: with cap 10 and 8 received, 3 more bytes stop the transfer, while 2 more
  // still pass.
  if (t->received + n > t->cap) {
    t->too_large = true;
    // Any return value other than n makes curl end the transfer.
    return 0;
  }
  t->received += n;
  if (t->on_body && *t->on_body) {
    bool go_on = false;
    // An exception must not unwind through curl's C frames, so one thrown by either callback
    // becomes an ordinary stop.
    try {
      // The head is handed over just before the first body bytes, once its header lines are in.
      // This happens only for requests that also set on_body.
      if (!t->head_done && t->on_head && *t->on_head) {
        t->head_done = true;
        if (!(*t->on_head)(t->status, t->headers)) {
          t->stopped = true;
          return 0;
        }
      }
      go_on = (*t->on_body)(std::string_view(data, n));
    } catch (...) {
      go_on = false;
    }
    if (!go_on) {
      t->stopped = true;
      return 0;
    }
    return n;
  }
  t->body.append(data, n);
  return n;
}

std::string_view trim_header_value(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Curl calls this once per header line. Lines that are not stored still return n, since a
// different count would end the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    // After redirects, only the last response's headers are left for the caller.
    t->headers.clear();  // a new response (redirect or interim) begins
    const auto sp = line.find(' ');
    // For "HTTP/1.1 404 Not Found" the space is at index 8 and the three characters after it give
    // 404. A status line without a space gives 0.
    t->status = sp == std::string_view::npos ? 0 : std::atol(std::string(line.substr(sp + 1, 3)).c_str());
    return n;
  }
  auto colon = line.find(':');
  // The blank line that ends the headers has no colon and leaves here.
  if (colon == std::string_view::npos) return n;
  // Repeated names are kept as separate entries in the order received.
  t->headers.emplace_back(std::string(trim_header_value(line.substr(0, colon))), std::string(trim_header_value(line.substr(colon + 1))));
  return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // A nonzero result makes curl stop with CURLE_ABORTED_BY_CALLBACK, which kind_of maps to
  // Aborted. Curl calls this only when send turns progress on, which it does for requests with a
  // cancel flag.
  return t->cancel && t->cancel->load() ? 1 : 0;
}

bool iequals(std::string_view a, std::string_view b) {
  // Comparing sizes first keeps std::equal from reading past the end of b. The casts matter
  // because tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

HttpErrorKind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL: return HttpErrorKind::SchemeNotAllowed;
    case CURLE_URL_MALFORMAT: return HttpErrorKind::InvalidUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HttpErrorKind::Resolve;
    case CURLE_COULDNT_CONNECT: return HttpErrorKind::Connect;
    case CURLE_OPERATION_TIMEDOUT: return HttpErrorKind::Timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED: return HttpErrorKind::Tls;
    case CURLE_FILESIZE_EXCEEDED: return HttpErrorKind::BodyTooLarge;
    case CURLE_TOO_MANY_REDIRECTS: return HttpErrorKind::TooManyRedirects;
    case CURLE_ABORTED_BY_CALLBACK: return HttpErrorKind::Aborted;
    // A write refused by on_write lands here as well; send then replaces the kind using the
    // Transfer's flags.
    default: return HttpErrorKind::Transport;
  }
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl().curl_easy_cleanup(c); }
};

// The settings a handle takes from its client's options, kept from one send to the next.
struct ClientSettings {
  std::vector<std::string> schemes;
  std::string user_agent;
  std::optional<std::filesystem::path> ca_file;
  bool use_env_proxy = true;
  long max_redirects = 0;

  bool same_as(const HttpClientOptions& o) const {
    return schemes == o.allowed_schemes && user_agent == o.user_agent && ca_file == o.ca_file &&
           use_env_proxy == o.use_env_proxy && max_redirects == o.max_redirects;
  }
};

// Each thread keeps one transfer handle: a fresh handle per request costs libcurl's internal
// multi handle, with its wake-up socket pair, every time, and setting it up again costs more
// than the rest of the client's work. A send made from inside a callback, while the thread's
// handle is busy, gets a handle of its own.
class ThreadEasy {
 public:
  ~ThreadEasy() {
    if (handle_) curl().curl_easy_cleanup(handle_);
  }
  // Null when busy. `configured` tells whether the handle already holds these options.
  CURL* acquire(const HttpClientOptions& o, bool& configured) {
    if (busy_) return nullptr;
    if (!handle_) handle_ = curl().curl_easy_init();
    if (!handle_) return nullptr;
    busy_ = true;
    // Two clients with equal options can take turns on one handle without any setup between them.
    configured = settings_ && settings_->same_as(o);
    if (!configured) {
      // The reset clears options the new settings may leave untouched, such as a CA file set for
      // the previous client. A handle that has never been configured has nothing to clear.
      if (settings_) curl().curl_easy_reset(handle_);
      // Recorded before the options are applied: a caller told that the handle is not configured
      // must set them all.
      settings_ = ClientSettings{o.allowed_schemes, o.user_agent, o.ca_file, o.use_env_proxy, o.max_redirects};
    }
    return handle_;
  }
  void drop() {
    // While busy, the handle is running the very transfer whose callback may have led here, so it
    // must not be freed.
    if (busy_) return;
    if (handle_) curl().curl_easy_cleanup(handle_);
    handle_ = nullptr;
    settings_.reset();
  }
  // Nothing of the finished send is left for the handle to point at.
  void release() {
    curl().curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, nullptr);
    curl().curl_easy_setopt(handle_, CURLOPT_WRITEDATA, nullptr);
    curl().curl_easy_setopt(handle_, CURLOPT_HEADERDATA, nullptr);
    curl().curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, nullptr);
    curl().curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, nullptr);
    curl().curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, nullptr);
    // The callback functions and client settings stay on the handle, which is what lets the next
    // send skip its setup.
    busy_ = false;
  }

 private:
  CURL* handle_ = nullptr;
  bool busy_ = false;
  std::optional<ClientSettings> settings_;
};

ThreadEasy& thread_easy() {
  thread_local ThreadEasy cached;
  return cached;
}

// The handle one send uses, the thread's own or a fresh one, given back at scope end.
class EasyLease {
 public:
  explicit EasyLease(const HttpClientOptions& o) {
    ThreadEasy& cached = thread_easy();
    // acquire gives null when the thread's handle is busy or cannot be created. Either way a
    // separate handle is tried, and configured_ stays false so that send applies every setting to
    // it.
    if ((handle_ = cached.acquire(o, configured_))) {
      cached_ = &cached;
    } else {
      own_.reset(curl().curl_easy_init());
      handle_ = own_.get();
    }
  }
  ~EasyLease() {
    // Only the thread's handle is released for reuse; a handle of the lease's own is cleaned up by
    // its deleter.
    if (cached_) cached_->release();
  }
  EasyLease(const EasyLease&) = delete;
  EasyLease& operator=(const EasyLease&) = delete;
  CURL* get() const { return handle_; }
  bool configured() const { return configured_; }

 private:
  ThreadEasy* cached_ = nullptr;
  std::unique_ptr<CURL, EasyDeleter> own_;
  CURL* handle_ = nullptr;
  bool configured_ = false;
};

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl().curl_slist_free_all(l); }
};

// Builds the comma-separated list curl expects: "http" and "https" become "http,https".
std::string join_schemes(const std::vector<std::string>& schemes) {
  std::string out;
  for (const auto& s : schemes) {
    if (!out.empty()) out += ',';
    out += s;
  }
  return out;
}

}  // namespace

std::string_view http_error_kind_name(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::InvalidUrl: return "invalid_url";
    case HttpErrorKind::InvalidRequest: return "invalid_request";
    case HttpErrorKind::SchemeNotAllowed: return "scheme_not_allowed";
    case HttpErrorKind::Resolve: return "resolve";
    case HttpErrorKind::Connect: return "connect";
    case HttpErrorKind::Timeout: return "timeout";
    case HttpErrorKind::Tls: return "tls";
    case HttpErrorKind::BodyTooLarge: return "body_too_large";
    case HttpErrorKind::TooManyRedirects: return "too_many_redirects";
    case HttpErrorKind::Aborted: return "aborted";
    case HttpErrorKind::Transport: return "transport";
  }
  // Reached only by a value outside the enumerators.
  return "transport";
}

// Names match without regard to case, and the first of several equal names wins. The view points
// into this response, so it must not outlive it.
std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return std::string_view(v);
  return std::nullopt;
}

// For a thread that is done with HTTP for now. The handle goes first, since cleaning it up may
// still use OpenSSL's state for this thread. A later send on the thread creates a new handle.
void release_thread_http() {
  thread_easy().drop();
  OPENSSL_thread_stop();
}

std::string url_scheme(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
    scheme.push_back(static_cast<char>(std::tolower(c)));
  }
  return scheme;
}

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) {
  // send compares exactly against the lowercase result of url_scheme, so the allowed list must be
  // lowercase too.
  for (auto& s : options_.allowed_schemes)
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
}

// The scheme checks come first, so a URL refused by them never causes libcurl to be loaded.
HttpResult HttpClient::send(const HttpRequest& req) const {
  std::string scheme = url_scheme(req.url);
  if (scheme.empty())
    return std::unexpected(HttpError{HttpErrorKind::InvalidUrl, "URL has no scheme: " + req.url, 0});
  const auto& allowed = options_.allowed_schemes;
  if (std::find(allowed.begin(), allowed.end(), scheme) == allowed.end())
    return std::unexpected(HttpError{HttpErrorKind::SchemeNotAllowed, "scheme not allowed: " + scheme, 0});

  // Must come before the lease, which already calls through the table; its pointers start out
  // null.
  if (const std::string& problem = curl_library().problem; !problem.empty())
    return std::unexpected(HttpError{HttpErrorKind::Transport, "could not load libcurl: " + problem, 0});
  // Declared before the Transfer, error buffer and header list, so it is destroyed after them on
  // every return path and then clears the handle's pointers to them.
  EasyLease easy(options_);
  if (!easy.get()) return std::unexpected(HttpError{HttpErrorKind::Transport, "could not start a transfer", 0});
  CURL* c = easy.get();
  if (!easy.configured()) {
    CurlShare& sh = share();
    if (sh.handle) curl().curl_easy_setopt(c, CURLOPT_SHARE, sh.handle);
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl().curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    const std::string schemes = join_schemes(allowed);
    // Curl copies string options, so the joined list may end with this block. The body set further
    // down is the exception.
    curl().curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, schemes.c_str());
    // Holds redirects to the same list as the first URL, which the check at the top of send cannot
    // see to.
    curl().curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, schemes.c_str());
    curl().curl_easy_setopt(c, CURLOPT_MAXREDIRS, options_.max_redirects);
    curl().curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl().curl_easy_setopt(c, CURLOPT_USERAGENT, options_.user_agent.c_str());
    curl().curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to match the host name.
    curl().curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options_.ca_file) curl().curl_easy_setopt(c, CURLOPT_CAINFO, options_.ca_file->c_str());
    if (!options_.use_env_proxy) curl().curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl().curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_write);
    curl().curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    curl().curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
  }

  Transfer t;
  // A limit or timeout given in the request wins over the client's.
  t.cap = req.max_body_bytes.value_or(options_.max_body_bytes);
  t.on_body = &req.on_body;
  t.on_head = &req.on_head;
  t.cancel = req.cancel;
  t.headers.reserve(16);
  char errbuf[CURL_ERROR_SIZE] = {};

  // Everything a request sets is set on every send, so nothing of the last one stays.
  curl().curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl().curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  curl().curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(req.connect_timeout.value_or(options_.connect_timeout).count()));
  // To curl a total timeout of 0 means no limit, whereas a connect timeout of 0 means its built-in
  // default.
  curl().curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(req.total_timeout.value_or(options_.total_timeout).count()));
  curl().curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, req.follow_redirects.value_or(options_.follow_redirects) ? 1L : 0L);
  // Lets curl stop early when the server announces a size above the cap. on_write does the
  // counting for responses that announce none.
  curl().curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.cap));
  curl().curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl().curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl().curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl().curl_easy_setopt(c, CURLOPT_NOPROGRESS, req.cancel ? 0L : 1L);

  std::string method = req.method;
  std::transform(method.begin(), method.end(), method.begin(), [](unsigned char ch) { return std::toupper(ch); });
  // Setting the body makes a handle a POST, so the method is set after clearing it.
  curl().curl_easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);
  curl().curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
  // Otherwise a PUT sent earlier on this handle would lend its name to the next GET.
  curl().curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
  // Also undoes the no-body mode that an earlier HEAD leaves behind.
  curl().curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  bool sends_body = false;
  if (method == "HEAD") {
    curl().curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (method != "GET") {
    // Only the name on the request line changes: a PUT with a body goes out in the form of a POST,
    // a DELETE without one in the form of a GET.
    if (method != "POST") curl().curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    // A POST sets its body even when empty, so that it goes out as a POST of length 0. Bodies
    // given with GET or HEAD are not sent.
    if (method == "POST" || !req.body.empty()) {
      curl().curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
      // Curl keeps this pointer without copying, so req.body must stay unchanged until the
      // transfer ends. The explicit size lets a body contain zero bytes.
      curl().curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
      sends_body = !req.body.empty();
    }
  }

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  bool has_expect = false;
  for (const auto& [name, value] : req.headers) {
    // A line break would split one entry into two header lines, and a colon in the name would
    // shift where the name ends.
    if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
      return std::unexpected(HttpError{HttpErrorKind::InvalidRequest, "header holds a line break: " + name, 0});
    if (iequals(name, "Expect")) has_expect = true;
    // Curl reads "Name:" with nothing after it as an order to leave that header out; "Name;" is
    // its form for sending a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* next = curl().curl_slist_append(headers.get(), line.c_str());
    if (!next) return std::unexpected(HttpError{HttpErrorKind::Transport, "out of memory", 0});
    // Appending to a non-empty list returns the same head, so reset without release would free the
    // list it is about to hold. If the append fails, headers still owns the old list.
    headers.release();
    headers.reset(next);
  }
  // No "Expect: 100-continue" round trip on larger bodies (only a body can bring one).
  if (!has_expect && sends_body) {
    curl_slist* next = curl().curl_slist_append(headers.get(), "Expect:");
    // Failure is tolerated here, as it costs at most the extra round trip.
    if (next) {
      headers.release();
      headers.reset(next);
    }
  }
  curl().curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

  CURLcode rc = curl().curl_easy_perform(c);
  // Statuses such as 404 or 500 are not errors to curl; they reach the caller as normal responses
  // with that status.
  if (rc != CURLE_OK) {
    HttpErrorKind kind = kind_of(rc);
    std::string message = errbuf[0] ? errbuf : curl().curl_easy_strerror(rc);
    // The flags are checked before curl's code because they tell apart refusals that curl reports
    // alike.
    if (t.too_large) {
      kind = HttpErrorKind::BodyTooLarge;
      message = "response body larger than " + std::to_string(t.cap) + " bytes";
    } else if (t.stopped) {
      kind = HttpErrorKind::Aborted;
      message = "transfer stopped by the receiver";
    } else if (rc == CURLE_FILESIZE_EXCEEDED) {
      message = "response body larger than " + std::to_string(t.cap) + " bytes";
    }
    HttpError error{kind, std::move(message), static_cast<int>(rc)};
    char* ip = nullptr;
    if (curl().curl_easy_getinfo(c, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip) error.peer_ip = ip;
    curl().curl_easy_getinfo(c, CURLINFO_PRIMARY_PORT, &error.peer_port);
    return std::unexpected(std::move(error));
  }

  HttpResponse resp;
  curl().curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &resp.status);
  char* eff = nullptr;
  // After redirects this is the last URL fetched, not the one requested.
  if (curl().curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff) resp.url = eff;
  resp.headers = std::move(t.headers);
  // Empty when on_body took the bytes.
  resp.body = std::move(t.body);
  return resp;
}

HttpResult HttpClient::get(std::string url, HttpHeaders headers) const {
  HttpRequest r;
  r.url = std::move(url);
  r.headers = std::move(headers);
  return send(r);
}

// Unless the headers name a Content-Type, curl labels the body application/x-www-form-urlencoded.
HttpResult HttpClient::post(std::string url, std::string body, HttpHeaders headers) const {
  HttpRequest r;
  r.method = "POST";
  r.url = std::move(url);
  r.body = std::move(body);
  r.headers = std::move(headers);
  return send(r);
}

namespace testing {

// Opens a table of its own and returns only the problem text, leaving the one used by sends as it
// was.
std::string curl_library_problem(const char* soname) { return open_curl(soname).problem; }

void use_curl_library(const char* soname) {
  // The library before stays open: handles of earlier sends may point into it.
  curl_slot().store(new CurlLibrary(open_curl(soname)), std::memory_order_release);
}

}  // namespace testing

const HttpClient& shared_http_client() {
  // Never destroyed, so code that runs during process exit can still reach it.
  static const HttpClient* client = new HttpClient();
  return *client;
}

}  // namespace drav::core
