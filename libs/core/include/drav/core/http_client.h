#pragma once
// Blocking HTTP(S) client for worker threads. All clients share one cache of
// DNS answers, TLS sessions and open connections. Transport failures come
// back as values; an HTTP error status is a normal response.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace drav::core {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;
  // Unset: the client's defaults.
  std::optional<std::chrono::milliseconds> connect_timeout;
  std::optional<std::chrono::milliseconds> total_timeout;
  std::optional<std::size_t> max_body_bytes;
  std::optional<bool> follow_redirects;
  // When set, the body is handed over in pieces instead of collected;
  // returning false stops the transfer (reported as Aborted).
  std::function<bool(std::string_view)> on_body;
  // With on_body: called with the final response's status and headers before its first piece;
  // returning false stops the transfer (reported as Aborted).
  std::function<bool(long status, const HttpHeaders& headers)> on_head;
  // Checked while the transfer runs; true stops it (reported as Aborted).
  const std::atomic<bool>* cancel = nullptr;
};

struct HttpResponse {
  long status = 0;
  HttpHeaders headers;  // of the final response, names as sent
  std::string body;
  std::string url;      // after redirects

  // First header with this name, compared without regard to case.
  std::optional<std::string_view> header(std::string_view name) const;
};

enum class HttpErrorKind {
  InvalidUrl,
  InvalidRequest,    // e.g. a header with a line break
  SchemeNotAllowed,  // the URL or a redirect uses a scheme not allowed
  Resolve,           // host name not found
  Connect,           // refused or unreachable
  Timeout,           // connect or total limit passed
  Tls,               // handshake or certificate check failed
  BodyTooLarge,
  TooManyRedirects,
  Aborted,           // cancelled or stopped by on_body
  Transport,         // anything else on the wire
};

std::string_view http_error_kind_name(HttpErrorKind kind);

struct HttpError {
  HttpErrorKind kind;
  std::string message;
  int curl_code = 0;
  // The address a failed connection went to, when one was found ("" and 0 otherwise).
  std::string peer_ip = {};
  long peer_port = 0;
};

using HttpResult = std::expected<HttpResponse, HttpError>;

struct HttpClientOptions {
  std::chrono::milliseconds connect_timeout{10000};
  std::chrono::milliseconds total_timeout{60000};
  std::vector<std::string> allowed_schemes{"http", "https"};  // lower case
  // Trust the CA certificates in this PEM file instead of the system store.
  std::optional<std::filesystem::path> ca_file;
  std::size_t max_body_bytes = 64u << 20;
  bool follow_redirects = true;
  long max_redirects = 10;
  std::string user_agent = "drav";
  // Proxies from the environment are used unless this is false.
  bool use_env_proxy = true;
};

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});
  const HttpClientOptions& options() const { return options_; }

  // Safe to call from many threads at once.
  HttpResult send(const HttpRequest& request) const;
  HttpResult get(std::string url, HttpHeaders headers = {}) const;
  HttpResult post(std::string url, std::string body, HttpHeaders headers = {}) const;

 private:
  HttpClientOptions options_;
};

// The process-wide client with default options.
const HttpClient& shared_http_client();

// Gives back what the calling thread holds of the HTTP stack: its transfer handle and the TLS
// library's state for the thread. A thread that may still be ending while the program exits
// calls it before it reports itself done, so none of it runs after the TLS library's teardown.
void release_thread_http();

// "https" for "HTTPS://x"; empty when the URL has no scheme.
std::string url_scheme(std::string_view url);

namespace testing {
// Opens the named library as the client opens libcurl: empty when it serves, else why not.
std::string curl_library_problem(const char* soname);
// Sends from now on go through the named library instead of the system's libcurl.
void use_curl_library(const char* soname);
}  // namespace testing

}  // namespace drav::core
